/* The time from a program's start to its first paint as the X server sees
 * it: the first damage (DAMAGE extension, on the root window) inside the
 * program's top-level window after the server maps it. Two programs, A and
 * B, run in turn ROUNDS times each (the first of each untimed, to warm the
 * cache), each killed once it has painted. Prints the map and first-paint
 * times of each (median, minimum) and the ratio A/B, and the size of A's window.
 *   bench_firstpaint ROUNDS -- A [ARGS...] -- B [ARGS...]
 * Run it on an X display of its own (xvfb-run, no window manager). */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

typedef struct {
    double mapMs, paintMs;
    int width, height;
} Sample;

static int damageEvent;

/* One run of argv: from fork to the first damage inside its mapped window. */
static Sample RunOnce(Display* d, char** argv) {
    Sample s = {0, 0, 0, 0};
    XSync(d, True); /* nothing left over from the last run */
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    Window mapped = 0;
    int x = 0, y = 0;
    const double limit = start + 30000;
    while (s.paintMs == 0 && Now() < limit) {
        if (!XPending(d)) {
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify && !mapped && !e.xmap.override_redirect) {
            XWindowAttributes a;
            s.mapMs = Now() - start;
            mapped = e.xmap.window;
            if (XGetWindowAttributes(d, mapped, &a)) {
                x = a.x, y = a.y, s.width = a.width, s.height = a.height;
            }
        } else if (e.type == damageEvent + XDamageNotify) {
            const XDamageNotifyEvent* n = (const XDamageNotifyEvent*)&e;
            if (mapped && n->area.x < x + s.width && n->area.x + n->area.width > x && n->area.y < y + s.height &&
                n->area.y + n->area.height > y)
                s.paintMs = Now() - start;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (s.paintMs == 0) {
        fprintf(stderr, "bench_firstpaint: %s did not paint within 30 s\n", argv[0]);
        exit(1);
    }
    return s;
}

static int Less(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double Median(double* v, int n) {
    qsort(v, (size_t)n, sizeof *v, Less);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
    if (argc < 5 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: bench_firstpaint ROUNDS -- A [ARGS...] -- B [ARGS...]\n");
        return 2;
    }
    const int rounds = atoi(argv[1]) > 0 ? atoi(argv[1]) : 9;
    char** a = argv + 3;
    char** b = NULL;
    for (int i = 3; i < argc; ++i)
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            b = argv + i + 1;
        }
    if (!b || !b[0]) {
        fprintf(stderr, "bench_firstpaint: no second program\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    int error;
    if (!d || !XDamageQueryExtension(d, &damageEvent, &error)) {
        fprintf(stderr, "bench_firstpaint: no X display with the DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    const Damage damage = XDamageCreate(d, root, XDamageReportRawRectangles);
    (void)damage;

    double* am = calloc((size_t)rounds, sizeof(double));
    double* ap = calloc((size_t)rounds, sizeof(double));
    double* bm = calloc((size_t)rounds, sizeof(double));
    double* bp = calloc((size_t)rounds, sizeof(double));
    const Sample first = RunOnce(d, a);
    RunOnce(d, b);
    for (int r = 0; r < rounds; ++r) {
        /* The order turns, so neither always runs first. */
        const int aFirst = r % 2 == 0;
        Sample s1 = RunOnce(d, aFirst ? a : b), s2 = RunOnce(d, aFirst ? b : a);
        const Sample sa = aFirst ? s1 : s2, sb = aFirst ? s2 : s1;
        am[r] = sa.mapMs, ap[r] = sa.paintMs, bm[r] = sb.mapMs, bp[r] = sb.paintMs;
    }
    printf("%d rounds, ms from the process's start; A's window %dx%d\n", rounds, first.width, first.height);
    printf("%-26s %8s %8s | %8s %8s | %7s %7s\n", "", "A median", "min", "B median", "min", "A/B med", "min");
    double m[4] = {Median(am, rounds), Median(ap, rounds), Median(bm, rounds), Median(bp, rounds)};
    printf("%-26s %8.2f %8.2f | %8.2f %8.2f | %6.2fx %6.2fx\n", "mapped", m[0], am[0], m[2], bm[0], m[0] / m[2],
           am[0] / bm[0]);
    printf("%-26s %8.2f %8.2f | %8.2f %8.2f | %6.2fx %6.2fx\n", "first paint (X damage)", m[1], ap[0], m[3], bp[0],
           m[1] / m[3], ap[0] / bp[0]);
    XCloseDisplay(d);
    return 0;
}
