#pragma once
// The one blocking key read, its two replaceable hooks and the help key.
#include "screen/screeni.h"

using key_poll_function = key_code (*)();
using key_filter_function = key_code (*)(key_code);

// What get_key polls until it returns nonzero, once before each key wait (which sleeps until a key
// or a signal comes, so a hook is not asked again on a timer); poll_key by default.
extern key_poll_function key_poll_hook;
// Sees every key get_key is about to return and returns the key to use instead (maybe 0); none by
// default. Whoever sets it keeps the previous value and puts it back.
extern key_filter_function key_filter_hook;
// The key get_key_help answers with the help viewer; F1.
extern key_code help_key;
// The help viewer lives above this library: the programs install it at start-up. None means the
// help key does nothing (as when the help file cannot be opened).
extern void (*help_show_hook)(help_topic topic);

key_code get_key();
key_code get_key_help(help_topic topic);
