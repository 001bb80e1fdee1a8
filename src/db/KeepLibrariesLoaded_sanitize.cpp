// Built into every program and test only under the sanitizers
// (RECODEX_SANITIZE): a dlclose that leaves the library mapped.
//
// Firebird's engine and character-set modules (libEngine13.so,
// libfbintl.so in 5.0) carry their own static copy of libstdc++, whose
// start-up allocates an emergency exception pool of 72,704 bytes that only
// that copy's globals point to. The client unloads those modules as it shuts
// down; the pool then loses its last reference and LeakSanitizer reports it
// from frames it can no longer name ("<unknown module>"), so that no
// suppression by library name applies. Kept mapped, the pool stays reachable
// and the modules' own frames stay nameable. The executable's definition comes
// first in the dynamic linker's search, ahead of the sanitizer runtime's and
// the C library's; the link exports it (--export-dynamic-symbol=dlclose).
// Recodex itself never unloads a library (FbClientLibrary keeps them), so
// nothing of ours changes.

extern "C" __attribute__((visibility("default"))) int dlclose(void*) { return 0; }
