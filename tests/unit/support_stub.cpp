// Keeps the support library non-empty before support files exist.
namespace muvo_test_support {
int linked = 1;
}
