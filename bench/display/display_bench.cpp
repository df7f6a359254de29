// Prints how long a paint and a streaming tick take. Wall-clock figures
// from QueryPerformanceCounter on one thread; medians of repeated runs.
#include <windows.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <vector>

#include "app/state.h"
#include "app/listeners.h"
#include "device/streaming.h"
#include "display/display.h"
#include "axes/axes.h"

namespace {

// Times painting into a memory bitmap and through a real window, then the scale, then the delivery
// callback, and adds callback and paint into a cost per 100 ms tick. The calls under test work on
// the program's global settings and display buffers, which the helpers here fill and main adjusts
// between sections. The sections depend on their order: later ones reuse earlier times, and the
// scale section has to undo its changes before the callback is timed.
const int kWidth = 1000;
const int kHeight = 600;

double Now()
{
    // The counter's frequency is fixed while the system runs, so it is asked for once. The result
    // counts from an arbitrary start; only differences between two calls mean anything.
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

double Median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's runs keep their order. Needs at least one value; an even
    // count gives the upper of the two middle ones.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The fastest run: the work itself, with the least disturbance from
// other processes (InvalidateRect is a round trip to the window server).
double lastBest = 0.0;

// Times `body` `repeat` times per run over `runs` runs; returns the median
// time of one call in seconds and leaves the fastest run's in lastBest.
template <typename F>
double TimePerCall(int runs, int repeat, F body)
{
    std::vector<double> times;
    body();  // warm up
    for (int r = 0; r < runs; ++r) {
        double start = Now();
        for (int i = 0; i < repeat; ++i)
            body();
        // A single call may be too short to time well, so the whole run is timed and divided: 20
        // calls in 40 ms give 2 ms each.
        times.push_back((Now() - start) / repeat);
    }
    // Each call overwrites lastBest, so a caller has to print or copy it before timing anything
    // else.
    lastBest = *std::min_element(times.begin(), times.end());
    return Median(times);
}

// A noisy sine per channel, as min/max pairs: every trace a full zig-zag.
int16_t Wave(int channel, uint32_t i, bool high)
{
    // The period is 150 points for channel 0 and 40 more for each channel after it, so the traces
    // drift apart and cross.
    double phase = 2.0 * 3.14159265358979 * (double)i / (150.0 + 40.0 * channel);
    double centre = 20000.0 * sin(phase) + 1500.0 * channel;
    // Steps through 1500 to 4500 by 300; the unsigned products may wrap, which is well defined.
    // Channel 3 peaks at 20000 + 4500 + 4500 = 29000, so the result fits an int16_t.
    double spread = 1500.0 + 300.0 * (double)((i * 7919u + channel * 104729u) % 11u);
    return (int16_t)(high ? centre + spread : centre - spread);
}

void FillDisplay()
{
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        for (uint32_t i = 0; i < DISPLAY_POINTS; ++i) {
            // Buffers go in pairs: 2c holds a channel's upper values, 2c + 1 its lower ones.
            displayBuffers[2 * c][i] = Wave(c, i, true);
            displayBuffers[2 * c + 1][i] = Wave(c, i, false);
        }
    displayCount = DISPLAY_POINTS;
}

void EnableChannels(int count)
{
    // Switches on the first `count` channels and the others off, so 0 leaves none.
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        AcquisitionSettings.ChannelSettings[c].Enabled = c < count ? 1 : 0;
}

void DefaultSettings()
{
    memset(&AcquisitionSettings, 0, sizeof(AcquisitionSettings));
    runSettingsSet = 0;
    // The tick section repeats this interval and the 1000 samples per point as plain numbers;
    // change them together.
    AcquisitionSettings.SampleSettings.Interval = 600;
    AcquisitionSettings.SampleSettings.Units = 0;
    AcquisitionSettings.SampleSettings.NoOfSample = 1000000;
    AcquisitionSettings.SampleSettings.Numerator = 1;
    AcquisitionSettings.SampleSettings.Denominator = 1000;
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        AcquisitionSettings.ChannelSettings[c].Coupling = 1;
    AcquisitionSettings.TriggerSettings.AutoTriggerTime = 1000;
}

// Owns a device context with a 32-bit bitmap selected into it, so that painting can be timed
// without a window. It must not be copied: both copies would delete the same handles.
struct MemoryTarget {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;

    MemoryTarget()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kWidth;
        // A negative height makes the rows run from the top down.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void *bits = NULL;
        dc = CreateCompatibleDC(NULL);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
        old = SelectObject(dc, bitmap);
    }
    ~MemoryTarget()
    {
        // A bitmap cannot be deleted properly while it is selected, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// No message loop runs here: UpdateWindow sends WM_PAINT straight to this procedure. The remaining
// messages get the default handling.
LRESULT CALLBACK BenchWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PaintMainWindow(hWnd);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

// A shown window whose client area is kWidth x kHeight, painted by the
// program's own WM_PAINT handler.
HWND CreateBenchWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = BenchWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "VestrelDisplayBench";
    RegisterClassA(&wc);
    RECT r = {0, 0, kWidth, kHeight};
    // Grows the rectangle outwards by the frame and caption, which makes left and top negative;
    // hence the differences for width and height below.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hWnd = CreateWindowExA(0, "VestrelDisplayBench", "bench", WS_OVERLAPPEDWINDOW, 0, 0,
                                r.right - r.left, r.bottom - r.top, NULL, NULL,
                                GetModuleHandleA(NULL), NULL);
    // Shows the window without taking the focus from the one in use.
    ShowWindow(hWnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hWnd);
    return hWnd;
}

// One delivery of the size a 100 ms tick brings, values continuing the wave.
struct Delivery {
    std::vector<int16_t> arrays[8];
    // These point into the vectors above, so the arrays must not be resized later, and a copied
    // Delivery would still point at the original's data.
    int16_t *pointers[8];
    uint32_t n;

    explicit Delivery(uint32_t count) : n(count)
    {
        for (int k = 0; k < 8; ++k) {
            arrays[k].resize(count);
            for (uint32_t i = 0; i < count; ++i)
                arrays[k][i] = Wave(k / 2, i, k % 2 == 0);
            pointers[k] = arrays[k].data();
        }
    }
};

}  // namespace

int main()
{
    const RECT rect = {0, 0, kWidth, kHeight};
    MemoryTarget target;
    HWND window = CreateBenchWindow();
    RECT client;
    GetClientRect(window, &client);
    hWndMain = window;
    ListenToRunsForWindow();

    DefaultSettings();
    FillDisplay();
    samplesTaken = 123456789;
    // With the trigger on and already fired, the paints are timed in a triggered state.
    AcquisitionSettings.TriggerSettings.Enabled = 1;
    AcquisitionSettings.TriggerSettings.Threshold = 0;
    triggered = 1;
    triggerAt = 600;

    printf("Vestrel display benchmark (client area %d x %d, 32 bpp)\n\n", kWidth, kHeight);

    // --- a full paint
    printf("Full paint, %u points per channel:\n", (unsigned)displayCount);
    double paintMemory[5] = {};
    for (int channels = 0; channels <= 4; ++channels) {
        EnableChannels(channels);
        // GDI queues drawing calls; without the flush the clock could stop before they are carried
        // out. The times are kept for the per-tick sums at the end.
        paintMemory[channels] = TimePerCall(15, 20, [&] { DrawPlot(target.dc, rect); GdiFlush(); });
        printf("  %d channel%s, memory bitmap:        %8.3f ms per paint (best run %.3f ms)\n",
               channels, channels == 1 ? " " : "s", paintMemory[channels] * 1e3, lastBest * 1e3);
    }
    EnableChannels(4);
    double paintWindow = TimePerCall(15, 10, [&] {
        // Marks the whole client area, then UpdateWindow paints it before returning, so the paint
        // falls inside the timed call.
        InvalidateRect(window, NULL, TRUE);
        UpdateWindow(window);
        GdiFlush();
    });
    printf("  4 channels, window (WM_PAINT, %ld x %ld): %8.3f ms per paint (best run %.3f ms)\n",
           client.right, client.bottom, paintWindow * 1e3, lastBest * 1e3);
    double grid = TimePerCall(15, 50, [&] { DrawGrid(target.dc, rect); GdiFlush(); });
    double trace = TimePerCall(15, 50, [&] {
        DrawTrace(target.dc, displayBuffers[0], displayBuffers[1], rect, colRef[0]);
        GdiFlush();
    });
    double status = TimePerCall(15, 50, [&] { DrawStatusLine(target.dc, 980, 10); GdiFlush(); });
    printf("  of which: grid %.3f ms, one trace (1999 segments) %.3f ms, status line %.3f ms\n\n",
           grid * 1e3, trace * 1e3, status * 1e3);

    // --- the scale over the plot, as a run shows it (4 channels, 2 of them
    // clipped, so the OVER tags and the edge ticks are drawn too)
    printf("The scale (Scale on), 4 channels, streaming:\n");
    // Sets the state of a run by hand; no unit is opened.
    streaming = 1;
    samplesPerAggregate = 1000.0;
    AxesRunStarted(&AcquisitionSettings);
    {
        std::vector<int16_t> rail(10, 32767);
        int16_t *railed[8];
        for (int k = 0; k < 8; ++k)
            railed[k] = rail.data();
        // 0x5 has bits 0 and 2 set, for the two clipped channels. The loop below puts rail values
        // into the upper buffers of the same two, at 11 points each.
        AxesDelivery(railed, 0x5, 10);
    }
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 1000; i += 97)
            displayBuffers[2 * 2 * k][i] = 32767;
    // Off and on in turn, run after run, so that the load of the machine
    // falls on both alike.
    std::vector<double> offTimes, onTimes;
    for (int r = 0; r < 31; ++r) {
        for (int on = 0; on <= 1; ++on) {
            SetScaleShown(on);
            (on ? onTimes : offTimes).push_back(TimePerCall(1, 20, [&] {
                DrawPlot(target.dc, rect);
                DrawAxes(target.dc, rect);
                GdiFlush();
            }));
        }
    }
    double scaleOff = Median(offTimes), scaleOn = Median(onTimes);
    // lastBest now covers just the latest turn, so the best is taken from the collected runs.
    double scaleOffBest = *std::min_element(offTimes.begin(), offTimes.end());
    double scaleOnBest = *std::min_element(onTimes.begin(), onTimes.end());
    SetScaleShown(1);
    double axesAlone = TimePerCall(15, 50, [&] { DrawAxes(target.dc, rect); GdiFlush(); });
    printf("  paint, scale off: %8.3f ms (best run %.3f ms)\n", scaleOff * 1e3, scaleOffBest * 1e3);
    // Paints of 2.0 ms off and 2.2 ms on print as +10.0 %.
    printf("  paint, scale on:  %8.3f ms (best run %.3f ms), %+.1f %% (best runs %+.1f %%)\n",
           scaleOn * 1e3, scaleOnBest * 1e3, (scaleOn / scaleOff - 1.0) * 100.0,
           (scaleOnBest / scaleOffBest - 1.0) * 100.0);
    printf("  of which the scale alone: %.3f ms\n\n", axesAlone * 1e3);
    // Puts back the state from before the scale section; refilling the buffers also removes the
    // rail values.
    SetScaleShown(0);
    streaming = 0;
    FillDisplay();

    // --- the streaming tick at the default sampling settings
    double pointNs = 600.0 * 1000.0;  // Interval 600 ns, 1000 samples per point
    // 100 ms is 100e6 ns; divided by 600,000 ns per point that is 166.67, and adding 0.5 before
    // the cut rounds it to 167.
    uint32_t pointsPerTick = (uint32_t)(100e6 / pointNs + 0.5);
    printf("Streaming tick at the default settings (600 ns x 1000 samples per point):\n");
    printf("  %.1f points per 100 ms tick, delivered as %u values per array\n",
           100e6 / pointNs, (unsigned)pointsPerTick);
    Delivery tick(pointsPerTick);
    Delivery large(1000);
    double callback[5] = {};
    // The result is dropped: these deliveries come first so that the timed ones do not start on
    // the freshly filled buffers.
    TimePerCall(5, 2000, [&] { OverviewCallback(tick.pointers, 0, 0, 0, 0, tick.n); });
    for (int channels = 0; channels <= 4; ++channels) {
        EnableChannels(channels);
        callback[channels] = TimePerCall(15, 2000, [&] {
            OverviewCallback(tick.pointers, 0, 0, 0, 0, tick.n);
        });
        printf("  OverviewCallback, %d channel%s enabled, full window: %7.2f us (best run %.2f us)\n",
               channels, channels == 1 ? " " : "s", callback[channels] * 1e6, lastBest * 1e6);
    }
    EnableChannels(4);
    double callbackLarge = TimePerCall(15, 2000, [&] {
        OverviewCallback(large.pointers, 0, 0, 0, 0, large.n);
    });
    printf("  OverviewCallback, 4 channels, 1000-value delivery:  %7.2f us (best run %.2f us)\n",
           callbackLarge * 1e6, lastBest * 1e6);
    // Timed alone to show how much of a callback is the repaint request and how much its own work.
    double invalidate = TimePerCall(15, 2000, [&] { InvalidateRect(window, NULL, TRUE); });
    printf("  of which InvalidateRect alone:                      %7.2f us (best run %.2f us)\n\n",
           invalidate * 1e6, lastBest * 1e6);
    // The invalidations above were never painted; this clears the pending request.
    ValidateRect(window, NULL);

    printf("Program's own work per tick (callback + paint), 10 ticks a second:\n");
    const int shown[] = {0, 4};
    for (int s = 0; s < 2; ++s) {
        int channels = shown[s];
        // Both arrays are indexed by channel count and hold seconds. At ten ticks a second, 2 ms
        // per tick prints as 2.00 % of a core.
        double perTick = callback[channels] + paintMemory[channels];
        printf("  %d channels (%s): %.3f ms per tick = %.2f %% of one core\n", channels,
               channels == 0 ? "as loaded without a settings file" : "all enabled",
               perTick * 1e3, perTick * 10.0 * 100.0);
    }
    double perTickWindow = callback[4] + paintWindow;
    printf("  4 channels, painted through the window: %.3f ms per tick = %.2f %% of one core\n",
           perTickWindow * 1e3, perTickWindow * 10.0 * 100.0);
    // scaleOn already includes the plot, so no other paint time is added. It is compared with
    // scaleOff, measured in alternation with it, and not with the earlier paint figures.
    double perTickScale = callback[4] + scaleOn;
    printf("  4 channels with the scale on: %.3f ms per tick = %.2f %% of one core (%+.1f %% over off)\n",
           perTickScale * 1e3, perTickScale * 10.0 * 100.0,
           (perTickScale / (callback[4] + scaleOff) - 1.0) * 100.0);
    printf("  (a tick has 100 ms; the driver's own work inside the fetch is not counted)\n");

    DestroyWindow(window);
    return 0;
}
