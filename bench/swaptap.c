/* swaptap.c - preloaded into a window program (LD_PRELOAD) by the frame
 * benchmark: wraps glXSwapBuffers and keeps, in a small file the benchmark
 * maps too, the number of swaps, the monotonic time at the end of the first
 * and of the latest swap, and the process's memory at chosen swap counts.
 *   BENCH_SWAP_FILE   the file (created, 4 KiB of 64-bit counters)
 *   BENCH_SWAP_MARKS  swap counts at which to take the memory, e.g. 100,10000
 * The same library counts the programs and their bare peer, so both sides
 * are counted the same way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

/* Layout of the file, as 64-bit integers. */
enum { Frames, FirstSwapNs, LastSwapNs, MarkBase };
enum { MarkFrame, MarkRssKiB, MarkAnonKiB, MarkHeapBytes, MarkFields };
#define MaxMarks 8

typedef void (*SwapFunction)(void*, unsigned long);

static int64_t* record;
static int64_t marks[MaxMarks];
static int markCount;

static int64_t nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* A "Name:   1234 kB" line of /proc/self/status. */
static int64_t statusKiB(const char* text, const char* name)
{
    const char* at = strstr(text, name);
    return at ? strtoll(at + strlen(name), NULL, 10) : -1;
}

static void takeMemory(int64_t* mark)
{
    char text[4096];
    int fd = open("/proc/self/status", O_RDONLY);
    ssize_t size = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0)
        close(fd);
    text[size > 0 ? size : 0] = 0;
    struct mallinfo2 heap = mallinfo2();
    mark[MarkRssKiB] = statusKiB(text, "VmRSS:");
    mark[MarkAnonKiB] = statusKiB(text, "RssAnon:");
    mark[MarkHeapBytes] = (int64_t)(heap.uordblks + heap.hblkhd);   /* malloc'd and still in use */
}

__attribute__((constructor)) static void openRecord(void)
{
    const char* path = getenv("BENCH_SWAP_FILE");
    if (!path)
        return;
    int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ftruncate(fd, 4096) != 0)
        return;
    void* map = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return;
    record = map;
    const char* list = getenv("BENCH_SWAP_MARKS");
    while (list && *list && markCount < MaxMarks)
    {
        char* end;
        marks[markCount++] = strtoll(list, &end, 10);
        list = *end == ',' ? end + 1 : end + strlen(end);
    }
    /* NOTE: the tap's own variables must not reach the children a program
     * starts (a shell, pactl): they would write into the same record. */
    unsetenv("LD_PRELOAD");
    unsetenv("BENCH_SWAP_FILE");
}

void glXSwapBuffers(void* display, unsigned long drawable)
{
    static SwapFunction real;
    if (!real)
        real = (SwapFunction)dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    if (!record)
        return;
    const int64_t now = nowNs();
    const int64_t frames = record[Frames] + 1;
    if (frames == 1)
        record[FirstSwapNs] = now;
    record[LastSwapNs] = now;
    for (int i = 0; i < markCount; ++i)
    {
        if (marks[i] == frames)
        {
            int64_t* mark = record + MarkBase + i * MarkFields;
            takeMemory(mark);
            mark[MarkFrame] = frames;
        }
    }
    __atomic_store_n(&record[Frames], frames, __ATOMIC_RELEASE);
}
