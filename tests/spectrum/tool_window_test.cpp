// The Spectrum window's own choices, driven as a user does (a list item
// chosen, the list telling its window): the window function and N make
// the estimate it shows. A sine half-way between two bins of N = 1024
// shows its highest bin, under the pointer, low by the window's published
// scalloping loss, while the table's peak level, corrected, stays at the
// sine's RMS and its frequency within a tenth of the chosen N's bin. An N
// longer than the stretch gives way to the stretch's length.
#include "export/export_support.h"

#include "resources/resource.h"
#include "spectrum/spectrum.h"

namespace {

const double kRate = 1e6;                            // 1 us a sample
const uint32_t kSamples = 131072;
const double kToneHz = 20.5 * kRate / 1024;          // bin 20.5 of N = 1024
const double kRmsDbv = 20.0 * log10(0.4 / sqrt(2.0)); // 400 mV amplitude

std::vector<std::string> TableLines()
{
    static char text[8192];
    SpectrumTable(text, sizeof(text));
    std::vector<std::string> lines;
    std::string all(text);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find("\r\n", at);
        if (end == std::string::npos)
            end = all.size();
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Channel A's cell of a figure's row: "Peak level\tdBV\t-10.97".
bool Figure(const char *name, double *value)
{
    for (const std::string &line : TableLines())
        if (line.compare(0, strlen(name) + 1, std::string(name) + "\t") == 0) {
            size_t cell = line.rfind('\t');
            if (cell + 1 >= line.size())
                return false;
            *value = atof(line.c_str() + cell + 1);
            return true;
        }
    return false;
}

// An item of one of the window's lists chosen, as a click on it does.
bool Choose(HWND window, int id, const char *item)
{
    HWND box = GetDlgItem(window, id);
    LRESULT index = SendMessageA(box, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)item);
    if (index == CB_ERR)
        return false;
    SendMessageA(box, CB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)box);
    return true;
}

std::string Selected(HWND window, int id)
{
    char text[64] = "";
    HWND box = GetDlgItem(window, id);
    LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR && SendMessageA(box, CB_GETLBTEXTLEN, (WPARAM)index, 0) < (LRESULT)sizeof(text))
        SendMessageA(box, CB_GETLBTEXT, (WPARAM)index, (LPARAM)text);
    return text;
}

// The highest level the readout gives for a bin within `within` Hz of `hz`,
// the pointer moved across the plot's whole width.
double HighestReadNear(HWND window, double hz, double within)
{
    RECT client;
    GetClientRect(window, &client);
    HDC hdc = GetDC(window);
    int y = MulDiv(150, GetDeviceCaps(hdc, LOGPIXELSY), 96);   // the plot's middle
    ReleaseDC(window, hdc);
    double highest = -1e300;
    for (int x = 0; x < client.right; ++x) {
        char text[256] = "";
        SetDlgItemTextA(window, IDC_SPECTRUM_READOUT, "");
        SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        GetDlgItemTextA(window, IDC_SPECTRUM_READOUT, text, sizeof(text));
        double at, level;
        if (sscanf(text, "%lf Hz A %lf dBV", &at, &level) == 2 && fabs(at - hz) <= within
            && level > highest)
            highest = level;
    }
    return highest;
}

class SpectrumWindowTest : public ExportFolderTest {
protected:
    void TearDown() override
    {
        if (SpectrumWindow() != NULL)
            SendMessageA(SpectrumWindow(), WM_COMMAND, IDCANCEL, 0);
        ExportFolderTest::TearDown();
    }
};

TEST_F(SpectrumWindowTest, ChosenWindowAndSegmentMakeTheEstimateShown)
{
    hInst = GetModuleHandleA(NULL);
    QelvixSimSource sine = MakeSource(QELVIX_SIM_SINE, 0, 400, kToneHz);
    SetSource(0, sine);
    const CounterRun run = { "A", {6, 6, 6, 6}, 1, UNITS_US, kSamples, 1, 0, 0, 0, kSamples + 1000 };
    RunAndStop(run);

    SpectrumCommand(NULL);
    HWND window = SpectrumWindow();
    ASSERT_TRUE(window != NULL);
    // What the lists offer, and what they hold at first.
    EXPECT_EQ(4, SendDlgItemMessageA(window, IDC_SPECTRUM_WINDOW, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(13, SendDlgItemMessageA(window, IDC_SPECTRUM_SEGMENT, CB_GETCOUNT, 0, 0))
        << "256 to 1,048,576";
    EXPECT_EQ("Hann window", Selected(window, IDC_SPECTRUM_WINDOW));
    EXPECT_EQ("N = 65536", Selected(window, IDC_SPECTRUM_SEGMENT));
    ASSERT_LE(2u, TableLines().size());
    EXPECT_EQ("Whole capture: 131072 samples", TableLines()[0]);
    EXPECT_EQ(0u, TableLines()[1].find("Hann window, N = 65536, 3 segments"));

    // The highest bin of a tone half a bin off: its window's scalloping loss
    // (Harris's table: rectangular 3.92 dB, Hann 1.42 dB, 4-term
    // Blackman-Harris 0.83 dB, the flat top's under 0.02 dB).
    const struct {
        const char *window;
        const char *segment;
        const char *line;          // how the table names the estimate
        uint32_t segments;         // half-overlapping segments of the stretch
        double n;
        double lossDb;             // NAN: the tone lies on a bin
    } cases[] = {
        {"Flat top window", "N = 1024", "Flat top window, N = 1024, ", 255, 1024, 0.0},
        {"Rectangular window", "N = 1024", "Rectangular window, N = 1024, ", 255, 1024, -3.92},
        {"Hann window", "N = 1024", "Hann window, N = 1024, ", 255, 1024, -1.42},
        {"Blackman-Harris window", "N = 1024", "Blackman-Harris window, N = 1024, ", 255, 1024, -0.83},
        // Longer than the stretch: one segment, the stretch's length; the
        // tone is then bin 2624 exactly.
        {"Hann window", "N = 1048576", "Hann window, N = 131072, ", 1, 131072, NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.window) + ", " + c.segment);
        ASSERT_TRUE(Choose(window, IDC_SPECTRUM_WINDOW, c.window));
        ASSERT_TRUE(Choose(window, IDC_SPECTRUM_SEGMENT, c.segment));
        std::vector<std::string> lines = TableLines();
        ASSERT_LE(2u, lines.size());
        EXPECT_EQ(0u, lines[1].find(std::string(c.line) + std::to_string(c.segments) + " segments"))
            << lines[1];
        double bin = kRate / c.n, peakHz = 0, peakDbv = 0;
        ASSERT_TRUE(Figure("Peak frequency", &peakHz));
        EXPECT_NEAR(kToneHz, peakHz, 0.1 * bin);
        ASSERT_TRUE(Figure("Peak level", &peakDbv));
        EXPECT_NEAR(kRmsDbv, peakDbv, 0.1);
        if (!std::isnan(c.lossDb)) {
            EXPECT_NEAR(kRmsDbv + c.lossDb, HighestReadNear(window, kToneHz, bin), 0.1);
        }
    }
    // The choices stay for the window opened again.
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(SpectrumWindow() == NULL);
    SpectrumCommand(NULL);
    window = SpectrumWindow();
    ASSERT_TRUE(window != NULL);
    EXPECT_EQ("Hann window", Selected(window, IDC_SPECTRUM_WINDOW));
    EXPECT_EQ("N = 1048576", Selected(window, IDC_SPECTRUM_SEGMENT));
    ASSERT_TRUE(Choose(window, IDC_SPECTRUM_SEGMENT, "N = 65536"));
}

}  // namespace
