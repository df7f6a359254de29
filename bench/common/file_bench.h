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
#include <functional>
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

const size_t kBenchBlock = 1 << 20;
inline char *BenchBlock(int which)
{
    static char blocks[2][kBenchBlock];
    return blocks[which];
}

// The same number of bytes in large writes from memory, nothing formatted,
// into a new file. Made with CREATE_NEW: under Wine every CREATE_ALWAYS
// (and so fopen's "w") truncates, and ext4 then puts the whole file on the
// disk inside the close, which a floor need not pay.
inline void WriteFloor(const char *name, long long bytes)
{
    DeleteFileA(name);
    HANDLE f = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot make %s: error %lu\n", name, (unsigned long)GetLastError());
        exit(1);
    }
    memset(BenchBlock(0), '#', kBenchBlock);
    while (bytes > 0) {
        DWORD n = bytes > (long long)kBenchBlock ? (DWORD)kBenchBlock : (DWORD)bytes;
        DWORD written = 0;
        if (!WriteFile(f, BenchBlock(0), n, &written, NULL) || written != n) {
            fprintf(stderr, "cannot write %s: error %lu\n", name, (unsigned long)GetLastError());
            exit(1);
        }
        bytes -= (long long)n;
    }
    CloseHandle(f);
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

// The same bytes as a plain program writes them raw: fopen "wb", fwrite of
// 1 MB pieces, fclose. For comparison only: under Wine it pays the flush at
// the close that the floor avoids. The median of `count` writes.
inline double TimeFopenWrites(const char *name, long long bytes, int count)
{
    std::vector<double> times;
    memset(BenchBlock(0), '#', kBenchBlock);
    for (int k = 0; k < count; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        FILE *f = fopen(name, "wb");
        if (!f) {
            perror(name);
            exit(1);
        }
        for (long long left = bytes; left > 0; left -= (long long)kBenchBlock)
            fwrite(BenchBlock(0), 1, left > (long long)kBenchBlock ? kBenchBlock : (size_t)left, f);
        fclose(f);
        times.push_back(Seconds(t0));
        Settle(name);
        remove(name);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

inline double Best(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// Seconds of the writer under test and of the floor, round by round.
struct Rounds {
    std::vector<double> subject, floor, ratio;
};

// Times `subject` (which settles and removes its own file, and returns its
// seconds) and the floor, `count` times each. Every other round the floor
// goes first, so that neither always inherits the other's disk.
inline Rounds TimeRounds(int count, const char *label, const char *floorName, long long bytes,
                         const std::function<double(int round)> &subject)
{
    Rounds rounds;
    for (int r = 0; r < count; ++r) {
        double floorTime = 0, seconds;
        if (r % 2 == 1)
            floorTime = TimeFloor(floorName, bytes);
        seconds = subject(r);
        if (r % 2 == 0)
            floorTime = TimeFloor(floorName, bytes);
        printf("round %2d: %s %8.3f s, floor %8.3f s, ratio %.2f\n", r + 1, label, seconds,
               floorTime, seconds / floorTime);
        fflush(stdout);
        rounds.subject.push_back(seconds);
        rounds.floor.push_back(floorTime);
        rounds.ratio.push_back(seconds / floorTime);
    }
    return rounds;
}

// The figures: the median of each and of the rounds' ratios, and the best of
// each (noise on a shared machine only ever adds time) with their ratio;
// last, the median against raw writes through fopen.
inline void PrintRounds(const Rounds &rounds, const char *label, const char *shortName, double plain,
                        double fopenWrites)
{
    double median = Median(rounds.subject);
    printf("medians of %zu rounds:\n", rounds.subject.size());
    printf("plain writer         %8.3f s\n", plain);
    printf("%-20s %8.3f s   (%.1f times faster than plain)\n", label, median, plain / median);
    printf("floor (raw writes)   %8.3f s   (%s / floor = %.2f, median of the rounds' ratios)\n",
           Median(rounds.floor), shortName, Median(rounds.ratio));
    printf("best of %zu rounds:   %8.3f s, floor %.3f s (%s / floor = %.2f)\n",
           rounds.subject.size(), Best(rounds.subject), Best(rounds.floor), shortName,
           Best(rounds.subject) / Best(rounds.floor));
    printf("raw writes via fopen %8.3f s   (%s / that = %.2f; it pays Wine's flush at the close)\n",
           fopenWrites, shortName, median / fopenWrites);
}

#endif
