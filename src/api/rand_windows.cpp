// The reentrant rand_r that libxml2 is built to use on Windows (msvcrt has none): it seeds its
// hash tables' randomisation from a state of its own. Without it, libxml2 would call msvcrt's
// srand and rand, whose state belongs to the calling thread, and so change the sequence the
// host's rand() gives on that thread.
extern "C" int rand_r(unsigned int* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return static_cast<int>((*seed >> 16) & 0x7FFFu);
}
