/*
 * A preload library for the kill tests: it counts the calls that change which files exist or make
 * them durable (rename, link, unlink, the syncs, and the opens that create a file), and kills its
 * own process with SIGKILL just before the Nth. A kill by timer rarely lands inside a commit that
 * lasts milliseconds; a kill before each of its calls reaches every state the commit passes
 * through, whichever of these calls the program makes.
 *
 *   VESK_KILL_BEFORE_CALL  N (from 1): the call the process is killed before; unset or 0 only counts.
 *   VESK_KILL_CALLS_ON     colon-separated fnmatch patterns of absolute paths: only a call on a
 *                          matching path counts (a call on a descriptor is taken at the descriptor's
 *                          path). Unset: every call counts.
 *   VESK_KILL_CALLS_LOG    a file that gets a line per counted call: "number call path [path]".
 *
 * Test use only: it is never linked into a program.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static unsigned long g_killAt;
static unsigned long g_count;
static const char* g_patterns;
static int g_logFd = -1;

__attribute__((constructor)) static void Setup(void)
{
    const char* at = getenv("VESK_KILL_BEFORE_CALL");
    g_killAt = at ? strtoul(at, NULL, 10) : 0;
    // A copy: the program may change its environment.
    const char* patterns = getenv("VESK_KILL_CALLS_ON");
    g_patterns = patterns ? strdup(patterns) : NULL;
    const char* log = getenv("VESK_KILL_CALLS_LOG");
    // Through the system call itself: the wrappers below must not see the library's own file.
    if (log) g_logFd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

static void* Next(const char* name)
{
    void* fn = dlsym(RTLD_NEXT, name);
    if (!fn) {
        static const char msg[] = "killcall: a call is missing from the C library\n";
        (void)!write(2, msg, sizeof(msg) - 1);
        abort();
    }
    return fn;
}

/* The absolute path of a name given relative to a folder's descriptor (or the working folder). */
static void Resolve(int dirFd, const char* path, char* out, size_t size)
{
    out[0] = '\0';
    if (!path) return;
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char dir[PATH_MAX];
    ssize_t n;
    if (dirFd == AT_FDCWD) {
        n = getcwd(dir, sizeof(dir)) ? (ssize_t)strlen(dir) : -1;
    } else {
        char link[64];
        snprintf(link, sizeof(link), "/proc/self/fd/%d", dirFd);
        n = readlink(link, dir, sizeof(dir) - 1);
    }
    if (n < 0) n = 0;
    dir[n] = '\0';
    snprintf(out, size, "%s/%s", dir, path);
}

static void FdPath(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    out[n < 0 ? 0 : n] = '\0';
}

static int Matches(const char* path)
{
    if (!g_patterns) return 1;
    if (!path[0]) return 0;
    char pattern[PATH_MAX];
    for (const char* p = g_patterns; *p;) {
        const char* end = strchr(p, ':');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len < sizeof(pattern)) {
            memcpy(pattern, p, len);
            pattern[len] = '\0';
            if (len && fnmatch(pattern, path, 0) == 0) return 1;
        }
        p += len + (end ? 1 : 0);
    }
    return 0;
}

/* Counts a call on these paths when one of them is watched; the process dies before the Nth. */
static void Count(const char* call, const char* first, const char* second)
{
    if (!Matches(first) && !(second && Matches(second))) return;
    const unsigned long number = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
    const int kill = g_killAt != 0 && number == g_killAt;
    if (g_logFd >= 0) {
        char line[2 * PATH_MAX + 96];
        const int len = snprintf(line, sizeof(line), "%lu %s %s%s%s%s\n", number, call, first, second ? " " : "",
                                 second ? second : "", kill ? " (killed before it)" : "");
        if (len > 0) (void)!write(g_logFd, line, (size_t)len < sizeof(line) ? (size_t)len : sizeof(line) - 1);
    }
    if (kill) {
        syscall(SYS_kill, getpid(), SIGKILL);
        for (;;) pause();
    }
}

static void CountPaths(const char* call, int fd1, const char* p1, int fd2, const char* p2)
{
    char a[PATH_MAX], b[PATH_MAX];
    Resolve(fd1, p1, a, sizeof(a));
    if (p2) Resolve(fd2, p2, b, sizeof(b));
    Count(call, a, p2 ? b : NULL);
}

static void CountFd(const char* call, int fd)
{
    char path[PATH_MAX];
    FdPath(fd, path, sizeof(path));
    Count(call, path, NULL);
}

static int Creates(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

int rename(const char* from, const char* to)
{
    CountPaths("rename", AT_FDCWD, from, AT_FDCWD, to);
    return ((int (*)(const char*, const char*))Next("rename"))(from, to);
}

int renameat(int fromFd, const char* from, int toFd, const char* to)
{
    CountPaths("renameat", fromFd, from, toFd, to);
    return ((int (*)(int, const char*, int, const char*))Next("renameat"))(fromFd, from, toFd, to);
}

int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags)
{
    CountPaths("renameat2", fromFd, from, toFd, to);
    typedef int (*Fn)(int, const char*, int, const char*, unsigned int);
    return ((Fn)Next("renameat2"))(fromFd, from, toFd, to, flags);
}

int link(const char* from, const char* to)
{
    CountPaths("link", AT_FDCWD, from, AT_FDCWD, to);
    return ((int (*)(const char*, const char*))Next("link"))(from, to);
}

int linkat(int fromFd, const char* from, int toFd, const char* to, int flags)
{
    // A file made with O_TMPFILE gets its name by a link from its descriptor.
    if ((flags & AT_EMPTY_PATH) && !from[0]) {
        char a[PATH_MAX], b[PATH_MAX];
        FdPath(fromFd, a, sizeof(a));
        Resolve(toFd, to, b, sizeof(b));
        Count("linkat", a, b);
    } else {
        CountPaths("linkat", fromFd, from, toFd, to);
    }
    return ((int (*)(int, const char*, int, const char*, int))Next("linkat"))(fromFd, from, toFd, to, flags);
}

int unlink(const char* path)
{
    CountPaths("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    return ((int (*)(const char*))Next("unlink"))(path);
}

int unlinkat(int dirFd, const char* path, int flags)
{
    CountPaths("unlinkat", dirFd, path, AT_FDCWD, NULL);
    return ((int (*)(int, const char*, int))Next("unlinkat"))(dirFd, path, flags);
}

int remove(const char* path)
{
    CountPaths("remove", AT_FDCWD, path, AT_FDCWD, NULL);
    return ((int (*)(const char*))Next("remove"))(path);
}

int fsync(int fd)
{
    CountFd("fsync", fd);
    return ((int (*)(int))Next("fsync"))(fd);
}

int fdatasync(int fd)
{
    CountFd("fdatasync", fd);
    return ((int (*)(int))Next("fdatasync"))(fd);
}

/* The mode argument exists only when the open creates a file. */
#define MODE_OF(flags, mode)                    \
    do {                                        \
        if (Creates(flags)) {                   \
            va_list args;                       \
            va_start(args, flags);              \
            mode = (mode_t)va_arg(args, int);   \
            va_end(args);                       \
        }                                       \
    } while (0)

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (Creates(flags)) CountPaths("open", AT_FDCWD, path, AT_FDCWD, NULL);
    return ((OpenFn)Next("open"))(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (Creates(flags)) CountPaths("open64", AT_FDCWD, path, AT_FDCWD, NULL);
    return ((OpenFn)Next("open64"))(path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (Creates(flags)) CountPaths("openat", dirFd, path, AT_FDCWD, NULL);
    return ((OpenAtFn)Next("openat"))(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    if (Creates(flags)) CountPaths("openat64", dirFd, path, AT_FDCWD, NULL);
    return ((OpenAtFn)Next("openat64"))(dirFd, path, flags, mode);
}

int creat(const char* path, mode_t mode)
{
    CountPaths("creat", AT_FDCWD, path, AT_FDCWD, NULL);
    return ((int (*)(const char*, mode_t))Next("creat"))(path, mode);
}
