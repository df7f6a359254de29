// Shared by the benchmarks that write large files: a folder of their own
// under the temporary one, timing, the floor (the same number of bytes in
// large raw writes), and comparing files byte for byte.
#ifndef VESTREL_BENCH_FILE_BENCH_H
#define VESTREL_BENCH_FILE_BENCH_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Makes a folder for this run under the temporary one and works in it;
// LeaveBenchFolder goes back and removes it (empty by then).
inline std::string EnterBenchFolder(const char *name, char *previous, size_t size)
{
    char temp[MAX_PATH];
    GetCurrentDirectoryA((DWORD)size, previous);
    GetTempPathA(sizeof(temp), temp);
    std::string folder = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), NULL);
    if (!SetCurrentDirectoryA(folder.c_str())) {
        fprintf(stderr, "cannot work in %s\n", folder.c_str());
        exit(1);
    }
    printf("writing in %s\n", folder.c_str());
    return folder;
}

inline void LeaveBenchFolder(const std::string &folder, const char *previous)
{
    SetCurrentDirectoryA(previous);
    RemoveDirectoryA(folder.c_str());
}

// Puts a written file on the disk before the next writer is timed, so that
// no writer pays for the write-back of the one before it.
inline void Settle(const char *name)
{
    HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
}

inline long long FileSize(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (!f) return -1;
    _fseeki64(f, 0, SEEK_END);
    long long size = _ftelli64(f);
    fclose(f);
    return size;
}

const size_t kBenchBlock = 8192 * 122;
inline char *BenchBlock(int which)
{
    static char blocks[2][kBenchBlock];
    return blocks[which];
}

// The same number of bytes in large writes from memory, nothing formatted.
inline void WriteFloor(const char *name, long long bytes)
{
    FILE *f = fopen(name, "wb");
    if (!f) {
        perror(name);
        exit(1);
    }
    memset(BenchBlock(0), '#', kBenchBlock);
    while (bytes > 0) {
        size_t n = bytes > (long long)kBenchBlock ? kBenchBlock : (size_t)bytes;
        fwrite(BenchBlock(0), 1, n, f);
        bytes -= (long long)n;
    }
    fclose(f);
}

// The floor, settled and removed: its time.
inline double TimeFloor(const char *name, long long bytes)
{
    auto t0 = std::chrono::steady_clock::now();
    WriteFloor(name, bytes);
    double seconds = Seconds(t0);
    Settle(name);
    remove(name);
    return seconds;
}

inline bool SameFiles(const char *a, const char *b)
{
    FILE *fa = fopen(a, "rb"), *fb = fopen(b, "rb");
    bool same = fa && fb;
    while (same) {
        size_t na = fread(BenchBlock(0), 1, kBenchBlock, fa);
        size_t nb = fread(BenchBlock(1), 1, kBenchBlock, fb);
        if (na != nb || memcmp(BenchBlock(0), BenchBlock(1), na) != 0)
            same = false;
        if (na == 0)
            break;
    }
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return same;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

#endif
