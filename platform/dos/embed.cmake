# Writes a C++ file with one function per assembled helper, returning its bytes.
# -DOUT=file.cpp -DNAMES="keys;exitst;scrsave" -DDIR=directory of the .com files
set(text "// Generated from the helpers in platform/dos.\n#include \"platform/dos_helpers.h\"\n")
foreach(name ${NAMES})
  file(READ ${DIR}/${name}.com hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR bytes "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
  string(APPEND text "std::string dos_helper_${name}() {\n    static const char b[] = {${body}};\n"
                     "    return std::string(b, ${bytes});\n}\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
