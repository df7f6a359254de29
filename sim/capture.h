/* The unit's sample memory: for each channel a ring of raw samples, a bit
   per sample that was clipped, and a min/max pyramid (blocks of 16, 256,
   4096 and 65536 samples) so that the extremes of any stretch cost a few
   dozen reads however long it is. Positions are absolute sample numbers of
   the run; the ring holds the newest `size` of them. */
#ifndef VESTREL_SIM_CAPTURE_H
#define VESTREL_SIM_CAPTURE_H

#include <stdint.h>

#define CAPTURE_CHANNELS 4
#define PYRAMID_LEVELS 4
#define PYRAMID_TOP_BLOCK 65536u

struct MinMax {
    int16_t mn, mx;
};

struct Capture {
    uint64_t size;  /* a multiple of PYRAMID_TOP_BLOCK; 0 when nothing is held */
    int16_t *raw[CAPTURE_CHANNELS];
    uint64_t *clip[CAPTURE_CHANNELS];
    MinMax *level[CAPTURE_CHANNELS][PYRAMID_LEVELS];
    void *memory[CAPTURE_CHANNELS];
};

/* Bytes per held sample and channel, ring, clip bits and pyramid together. */
double CaptureBytesPerSample(void);

/* A ring of at least `samples` for each channel in the mask; 0 when the
   memory cannot be had. */
int CaptureAlloc(Capture *c, uint64_t samples, unsigned channelMask);
void CaptureFree(Capture *c);

/* Stores samples pos .. pos + n - 1 of a channel. Positions must follow on
   from the last store; clipBits has bit i set when sample i was clipped. */
void CaptureStore(Capture *c, int ch, uint64_t pos, const int16_t *samples, uint32_t n,
                  const uint64_t *clipBits, int anyClip);

/* Extremes and clip test of positions [a, b), which must lie among the
   newest `size` stored, a < b. */
void CaptureRange(const Capture *c, int ch, uint64_t a, uint64_t b, int16_t *mn, int16_t *mx);
int CaptureAnyClip(const Capture *c, int ch, uint64_t a, uint64_t b);
void CaptureCopy(const Capture *c, int ch, uint64_t a, uint64_t n, int16_t *out);

#endif
