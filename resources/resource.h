/* Ids shared by the resource script and the code, grouped by kind. */
#ifndef VESTREL_RESOURCE_H
#define VESTREL_RESOURCE_H

/* Strings */
#define IDS_APP_TITLE           103
#define IDS_WINDOW_CLASS        109

/* Menu and accelerator table */
#define IDR_MAINMENU            109
#define IDR_ACCELERATORS        109

/* Icons */
#define IDI_VESTREL             107
#define IDI_SMALL               108

/* Dialogs */
#define IDD_CHANNEL             102
#define IDD_ABOUTBOX            103
#define IDD_TRIGGER             129
#define IDD_SAMPLING            131
#define IDD_EXPORT_PROGRESS     140
#define IDD_MEASUREMENTS        141
#define IDD_SPECTRUM            142

/* Menu commands */
#define IDM_ABOUT               104
#define IDM_EXIT                105
#define IDM_START               32771
#define IDM_STOP                32772
#define IDM_RESET_DISPLAY       32773
#define IDM_SAVE_UNAGGREGATED   32774
#define IDM_OPEN_DEVICE         32776
#define IDM_CHANNEL             32780
#define IDM_TRIGGER             32781
#define IDM_SAMPLING            32782
#define IDM_EXPORT_CAPTURE      32790
#define IDM_MEASUREMENTS        32791
#define IDM_RECORD              32792
#define IDM_SPECTRUM            32793
#define IDM_SCALE               32794

/* Controls of the Channel dialog: range of channel n is IDC_RANGE_A + n,
   its coupling IDC_COUPLING_A + n. */
#define IDC_RANGE_A             1004
#define IDC_RANGE_B             1005
#define IDC_RANGE_C             1006
#define IDC_RANGE_D             1007
#define IDC_COUPLING_A          1008
#define IDC_COUPLING_B          1009
#define IDC_COUPLING_C          1010
#define IDC_COUPLING_D          1011

/* Controls of the Trigger dialog */
#define IDC_TRIGGER_CHANNEL     1000
#define IDC_TRIGGER_DIRECTION   1001
#define IDC_TRIGGER_THRESHOLD   1002
#define IDC_TRIGGER_DELAY       1003
#define IDC_TRIGGER_AUTO        1014
#define IDC_TRIGGER_AUTO_TIME   1015

/* Controls of the Sampling dialog */
#define IDC_SAMPLE_NUMERATOR    1006
#define IDC_SAMPLE_DENOMINATOR  1007
#define IDC_SAMPLE_INTERVAL     1008
#define IDC_SAMPLE_COUNT        1010
#define IDC_SAMPLE_UNITS        1011
#define IDC_SAMPLE_AUTO_STOP    1013

/* Control of the export's progress window */
#define IDC_EXPORT_PERCENT      1020

/* Controls of the Measurements window */
#define IDC_MEASURE_TABLE       1021
#define IDC_MEASURE_CLEAR       1022

/* Controls of the Spectrum window */
#define IDC_SPECTRUM_TABLE      1023
#define IDC_SPECTRUM_LOG        1024
#define IDC_SPECTRUM_READOUT    1025
#define IDC_SPECTRUM_WINDOW     1026
#define IDC_SPECTRUM_SEGMENT    1027

/* Control of the About dialog */
#define IDC_ABOUT_ICON          2

#ifndef IDC_STATIC
#define IDC_STATIC              (-1)
#endif

#endif
