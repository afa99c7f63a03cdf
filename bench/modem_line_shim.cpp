// Preloaded into CuteCom by bench_terminal. CuteCom queries the modem lines
// when it opens a port: a pseudo-terminal has none and refuses the query,
// and CuteCom then gives up on it. Where the kernel refuses, the lines read
// as a cable that is plugged in (DSR, CTS, CD) and setting them succeeds;
// every other call, and every call on a real port, goes through.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <sys/ioctl.h>

using IoctlFunction = int (*)(int, unsigned long, void*);

extern "C" int ioctl(int fd, unsigned long request, ...) {
    static IoctlFunction real;
    if (!real)
        real = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    const int result = real(fd, request, argument);
    if (result == 0 || (errno != ENOTTY && errno != EINVAL))
        return result;
    switch (request) {
    case TIOCMGET:
        *static_cast<int*>(argument) = TIOCM_DSR | TIOCM_CTS | TIOCM_CD;
        return 0;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        return 0;
    default:
        return result;
    }
}
