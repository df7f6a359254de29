// An hour of streaming without growth: Vestrel's own main window, window
// procedure, poll, callback and paint, four channels at the simulated
// unit's fastest interval (100 ns), on the unit's manual clock so that the
// hour passes as fast as the machine can make its samples, every point
// recorded to a file (some 3 GB under the temporary folder, removed at the
// end; "norecord" as a second argument leaves the recording out). Prints the
// process's working set, private bytes, handle count and GDI objects at
// the start, every ten simulated minutes and at the end. Before that it
// checks which of these measures this system really keeps (Wine stubs
// some): a measure that does not move when the bench itself takes memory,
// handles or pens is reported as a stub, and the pens that can still be
// made stand in for the GDI count.
#include <windows.h>
#include <psapi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "app/state.h"
#include "app/window.h"
#include "device/streaming.h"
#include "record/record.h"
#include "qelvix_sim.h"
#include "resources/resource.h"

namespace {

const int kClientWidth = 1000;
const int kClientHeight = 600;
const uint64_t kTickNs = 100ull * 1000 * 1000;       // the window timer's period
const int kReports = 6;                               // an hour, by default
const uint32_t kIntervalNs = 100;                     // the unit's fastest
const uint32_t kSamplesPerPoint = 1000;
const int kPenCap = 200000;
const char kRecordingName[] = "vestrel-soak-recording.csv";

// Vestrel's clock for the recording: the simulated time.
uint64_t simulatedNs = 1000000000;
uint64_t SimulatedClock()
{
    return simulatedNs;
}

struct Figures {
    SIZE_T workingSet;
    SIZE_T privateBytes;   // as GetProcessMemoryInfo reports them
    SIZE_T privateCommit;  // committed private memory, from the address space itself
    DWORD handles;         // as GetProcessHandleCount reports them
    int openHandles;       // handle values that are open, tried one by one
    DWORD gdiObjects;      // as GetGuiResources reports them
    int pensLeft;
};

// Committed private memory, region by region: what private bytes means,
// worked out from VirtualQuery where the process figure is not kept.
SIZE_T PrivateCommit()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char *address = NULL;
    while (VirtualQuery(address, &region, sizeof(region)) == sizeof(region)) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        const char *next = (const char *)region.BaseAddress + region.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    return total;
}

// Handle values are multiples of four from 4 up; a leak of kernel handles
// shows as more of them open.
int OpenHandles()
{
    int open = 0;
    DWORD flags;
    for (uintptr_t value = 4; value < 0x10000; value += 4)
        if (GetHandleInformation((HANDLE)value, &flags))
            ++open;
    return open;
}

// How many more pens this process can make, up to kPenCap: a GDI object
// that leaks lowers it. All of them are deleted again.
int PensLeft()
{
    static std::vector<HPEN> pens(kPenCap);
    int n = 0;
    while (n < kPenCap) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(n & 0xFF, 0, 0));
        if (!pen)
            break;
        pens[n++] = pen;
    }
    for (int i = 0; i < n; ++i)
        DeleteObject(pens[i]);
    return n;
}

Figures Measure(bool withPens)
{
    Figures f = {};
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS *)&memory, sizeof(memory));
    f.workingSet = memory.WorkingSetSize;
    f.privateBytes = memory.PrivateUsage;
    f.privateCommit = PrivateCommit();
    GetProcessHandleCount(GetCurrentProcess(), &f.handles);
    f.openHandles = OpenHandles();
    f.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    f.pensLeft = withPens ? PensLeft() : -1;
    return f;
}

const char *RealOrStub(bool moved)
{
    return moved ? "real" : "STUB (does not move)";
}

double Mb(SIZE_T bytes)
{
    return (double)bytes / 1048576.0;
}

// Takes 64 MB (touched), 200 events and 200 pens, and sees which figures
// follow.
void ProbeMeasures()
{
    const SIZE_T bytes = 64u << 20;
    Figures before = Measure(false);
    char *block = (char *)VirtualAlloc(NULL, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    for (SIZE_T i = 0; block && i < bytes; i += 4096)
        block[i] = 1;
    HANDLE events[200];
    HPEN pens[200];
    for (int i = 0; i < 200; ++i) {
        events[i] = CreateEventA(NULL, FALSE, FALSE, NULL);
        pens[i] = CreatePen(PS_SOLID, 1, RGB(i, 0, 0));
    }
    Figures during = Measure(false);
    int pensLeftDuring = PensLeft();
    for (int i = 0; i < 200; ++i) {
        CloseHandle(events[i]);
        DeleteObject(pens[i]);
    }
    VirtualFree(block, 0, MEM_RELEASE);
    int pensLeftAfter = PensLeft();

    printf("Which measures this system keeps (64 MB, 200 handles and 200 pens taken):\n");
    printf("  working set (GetProcessMemoryInfo)        %+8.1f MB  %s\n",
           Mb(during.workingSet) - Mb(before.workingSet),
           RealOrStub(during.workingSet >= before.workingSet + bytes / 2));
    printf("  private bytes (GetProcessMemoryInfo)      %+8.1f MB  %s\n",
           Mb(during.privateBytes) - Mb(before.privateBytes),
           RealOrStub(during.privateBytes >= before.privateBytes + bytes / 2));
    printf("  private committed memory (VirtualQuery)   %+8.1f MB  %s\n",
           Mb(during.privateCommit) - Mb(before.privateCommit),
           RealOrStub(during.privateCommit >= before.privateCommit + bytes / 2));
    printf("  handle count (GetProcessHandleCount)      %+8ld     %s\n",
           (long)during.handles - (long)before.handles,
           RealOrStub(during.handles >= before.handles + 200));
    printf("  open handle values (GetHandleInformation) %+8d     %s\n",
           during.openHandles - before.openHandles,
           RealOrStub(during.openHandles >= before.openHandles + 200));
    printf("  GDI objects (GetGuiResources)             %+8ld     %s\n",
           (long)during.gdiObjects - (long)before.gdiObjects,
           RealOrStub(during.gdiObjects >= before.gdiObjects + 200));
    printf("  pens that can still be made (CreatePen)   %+8d     %s (%d left, cap %d)\n\n",
           pensLeftDuring - pensLeftAfter, RealOrStub(pensLeftAfter >= pensLeftDuring + 200),
           pensLeftAfter, kPenCap);
}

void ReportHeading()
{
    printf("%-9s %8s %8s %8s %8s %8s %6s %10s %8s %10s %10s %8s\n", "simulated", "WS", "private",
           "commit", "handles", "open", "GDI", "pens left", "real", "points", "recorded", "file");
    printf("%-9s %8s %8s %8s %8s %8s %6s %10s %8s %10s %10s %8s\n", "", "MB", "MB", "MB", "",
           "handles", "", "", "s", "", "points", "MB");
}

void Report(const char *when, const Figures &f, double seconds)
{
    WIN32_FILE_ATTRIBUTE_DATA file;
    double fileMb = 0.0;
    if (GetFileAttributesExA(kRecordingName, GetFileExInfoStandard, &file))
        fileMb = ((double)file.nFileSizeHigh * 4294967296.0 + file.nFileSizeLow) / 1048576.0;
    printf("%-9s %8.1f %8.1f %8.1f %8lu %8d %6lu %10d %8.0f %10lu %10llu %8.0f\n", when,
           Mb(f.workingSet), Mb(f.privateBytes), Mb(f.privateCommit), (unsigned long)f.handles,
           f.openHandles, (unsigned long)f.gdiObjects, f.pensLeft, seconds,
           (unsigned long)samplesTaken, (unsigned long long)RecordStatus()->points, fileMb);
}

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

void StreamingSettings()
{
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        AcquisitionSettings.ChannelSettings[c].Enabled = 1;
        AcquisitionSettings.ChannelSettings[c].Range = 6;  // 1 V
        AcquisitionSettings.ChannelSettings[c].Coupling = 1;
    }
    AcquisitionSettings.SampleSettings.Interval = kIntervalNs;
    AcquisitionSettings.SampleSettings.Units = UNITS_NS;
    AcquisitionSettings.SampleSettings.NoOfSample = 1000000;
    AcquisitionSettings.SampleSettings.Numerator = 1;
    AcquisitionSettings.SampleSettings.Denominator = kSamplesPerPoint;
    AcquisitionSettings.TriggerSettings.AutoTriggerTime = 1000;
}

// Vestrel's main window from its own class and procedure, with a client
// area of kClientWidth x kClientHeight. The settings are set here, not read
// from a file.
HWND CreateVestrelWindow(HINSTANCE instance)
{
    LoadStringA(instance, IDS_APP_TITLE, szTitle, sizeof(szTitle));
    LoadStringA(instance, IDS_WINDOW_CLASS, szWindowClass, sizeof(szWindowClass));
    RegisterMainWindowClass(instance);
    StreamingSettings();
    hInst = instance;
    RECT r = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
    HWND hWnd = CreateWindowExA(0, szWindowClass, szTitle, WS_OVERLAPPEDWINDOW, 0, 0,
                                r.right - r.left, r.bottom - r.top, NULL, NULL, instance, NULL);
    if (hWnd) {
        ShowWindow(hWnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hWnd);
    }
    return hWnd;
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// One timer period: the unit's clock moves on 100 ms, the window procedure
// gets its tick (poll and callback) and paints what the callback left.
void Tick(HWND hWnd)
{
    qelvix_sim_advance_ns(kTickNs);
    simulatedNs += kTickNs;
    SendMessageA(hWnd, WM_TIMER, MAIN_TIMER_ID, 0);
    UpdateWindow(hWnd);
    PumpMessages();
}

void Command(HWND hWnd, WORD command)
{
    SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

}  // namespace

// An argument sets the simulated minutes between reports (default 10), for
// a shorter try; a second one, "norecord", streams without recording.
int main(int argc, char **argv)
{
    int minutes = argc > 1 ? atoi(argv[1]) : 10;
    if (minutes < 1)
        minutes = 10;
    bool record = !(argc > 2 && strcmp(argv[2], "norecord") == 0);
    const int ticksPerReport = minutes * 60 * 10;

    setvbuf(stdout, NULL, _IOLBF, 0);
    ProbeMeasures();

    qelvix_sim_reset();
    qelvix_sim_set_seed(20240611);
    qelvix_sim_use_manual_clock(1);
    // The simulated unit logs every driver call into a fixed ring of lines
    // (3.5 MB), one more per tick: filled once now, its pages do not show
    // as growth over the first half hour. It is the unit's, not Vestrel's.
    for (uint32_t i = 0; i < QELVIX_SIM_LOG_CAPACITY; ++i)
        qelvix_ready(0);
    qelvix_sim_log_clear();

    HWND hWnd = CreateVestrelWindow(GetModuleHandleA(NULL));
    if (!hWnd) {
        printf("could not create Vestrel's window\n");
        return 1;
    }
    Command(hWnd, IDM_OPEN_DEVICE);
    char temp[MAX_PATH], problem[256];
    GetTempPathA(sizeof(temp), temp);
    SetCurrentDirectoryA(temp);
    RecordUseClock(SimulatedClock);
    if (record && !RecordBegin(kRecordingName, NULL, NULL, problem, sizeof(problem))) {
        printf("cannot record to %s%s: %s\n", temp, kRecordingName, problem);
        return 1;
    }
    Command(hWnd, IDM_START);
    if (unitHandle == 0 || streaming == 0) {
        printf("the simulated unit did not start streaming\n");
        return 1;
    }

    printf("%d minutes of streaming: four channels at %u ns, %u samples per point, a %d x %d plot,\n"
           "one timer tick (poll, callback, paint) per simulated 100 ms, %s.\n\n",
           minutes * kReports, kIntervalNs, kSamplesPerPoint, kClientWidth, kClientHeight,
           record ? "every point recorded" : "no recording");
    ReportHeading();
    double start = Now();
    Report("start", Measure(true), 0.0);

    // The first simulated second fills the run's capture memory in the unit
    // (four channels of 1,000,000 samples) and the display window once.
    uint64_t ticks = 0;
    for (; ticks < 10; ++ticks)
        Tick(hWnd);
    Report("1 s", Measure(true), Now() - start);
    for (int report = 1; report <= kReports; ++report) {
        for (; ticks < (uint64_t)report * ticksPerReport; ++ticks)
            Tick(hWnd);
        char when[16];
        snprintf(when, sizeof(when), "%d min", report * minutes);
        Report(when, Measure(true), Now() - start);
    }

    // Every point of the hour reached the window: the last tick's samples
    // are still on their way (the unit hands out whole points only).
    uint64_t expected = ticks * kTickNs / kIntervalNs / kSamplesPerPoint;
    bool whole = streaming != 0 && samplesTaken + 1 >= expected;
    printf("\npoints delivered %lu of %llu made in the simulated time; streaming %s\n",
           (unsigned long)samplesTaken, (unsigned long long)expected,
           streaming ? "still on" : "STOPPED");

    Command(hWnd, IDM_EXIT);
    PumpMessages();
    if (record) {
        const RECORD_STATUS *s = RecordStatus();
        bool kept = s->state == RECORD_DONE && s->points == samplesTaken && s->gaps == 0;
        printf("recorded %llu points, %lu gaps: %s\n", (unsigned long long)s->points,
               (unsigned long)s->gaps, kept ? "every point delivered" : "NOT every point");
        DeleteFileA(kRecordingName);
        whole = whole && kept;
    }
    return whole ? 0 : 1;
}
