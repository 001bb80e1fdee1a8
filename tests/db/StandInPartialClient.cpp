// A library that exports the first function of the client's list only, for
// the loader's test of a library that lacks one (see StandInClient.cpp).
#ifdef _WIN32
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

STAND_IN_EXPORT int isc_attach_database() { return 0; }
