// Linked into GoogleTest in the glibc cross builds, whose test programs are
// static. GoogleTest can stream results to a socket, which these programs
// never do; glibc's getaddrinfo in a static program would need glibc's
// shared name-service libraries at run time, and the linker warns so for
// every program. These take its place: a look-up fails.
extern "C" {
int getaddrinfo(const char*, const char*, const void*, void** result) {
    *result = nullptr;
    return -4;  // EAI_FAIL
}
void freeaddrinfo(void*) {}
}
