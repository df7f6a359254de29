/*
 * Holds the latest samples per channel in a ring, with a clip bit for each sample and a pyramid of
 * minimum/maximum summaries over blocks of 16 to 65536 samples. CaptureStore writes samples and
 * clip bits, then refreshes the summaries bottom up; CaptureRange reads them back through the
 * coarsest blocks that fit. Positions are running sample numbers, reduced modulo the ring size
 * here, so a caller may ask only for samples not yet overwritten. CaptureAlloc has to succeed
 * first, and only channels in its mask have memory.
 */
#include "capture.h"

#include <stdlib.h>
#include <string.h>

#define BLOCK_SHIFT 4  // 16 entries of one level make an entry of the next

static const uint64_t blockSize[PYRAMID_LEVELS] = { 16, 256, 4096, 65536 };

double CaptureBytesPerSample(void)
{
    // Cost for one channel: two bytes of sample and one clip bit make 2.125, and each level adds
    // its entry's size spread over its block.
    double bytes = sizeof(int16_t) + 1.0 / 8.0;
    for (int l = 0; l < PYRAMID_LEVELS; ++l)
        bytes += (double)sizeof(MinMax) / (double)blockSize[l];
    return bytes;
}

int CaptureAlloc(Capture *c, uint64_t samples, unsigned channelMask)
{
    // Cleared first, so that CaptureFree after a failed allocation meets only null or owned
    // pointers.
    memset(c, 0, sizeof(*c));
    // Rounded up to whole top blocks, so a block never straddles the ring's end; one sample more
    // than a top block gives two of them.
    uint64_t size = (samples + PYRAMID_TOP_BLOCK - 1) / PYRAMID_TOP_BLOCK * PYRAMID_TOP_BLOCK;
    if (size == 0)
        size = PYRAMID_TOP_BLOCK;
    uint64_t bytes = size * sizeof(int16_t) + size / 8;
    for (int l = 0; l < PYRAMID_LEVELS; ++l)
        bytes += size / blockSize[l] * sizeof(MinMax);
    // Where size_t is 32 bits wide, a larger total would be cut short in the malloc call, so it is
    // refused here.
    if (bytes != (size_t)bytes)
        return 0;
    c->size = size;
    for (int ch = 0; ch < CAPTURE_CHANNELS; ++ch) {
        if (!(channelMask & (1u << ch)))
            continue;
        // One allocation per channel, carved into samples, clip bits and levels in that order;
        // only memory[ch] may be freed. It is not cleared.
        char *p = (char *)malloc((size_t)bytes);
        if (!p) {
            CaptureFree(c);
            return 0;
        }
        c->memory[ch] = p;
        c->raw[ch] = (int16_t *)p;
        p += size * sizeof(int16_t);
        c->clip[ch] = (uint64_t *)p;
        p += size / 8;
        for (int l = 0; l < PYRAMID_LEVELS; ++l) {
            c->level[ch][l] = (MinMax *)p;
            p += size / blockSize[l] * sizeof(MinMax);
        }
    }
    return 1;
}

void CaptureFree(Capture *c)
{
    for (int ch = 0; ch < CAPTURE_CHANNELS; ++ch)
        free(c->memory[ch]);
    memset(c, 0, sizeof(*c));
}

// Copies n clip bits from src, starting at bit `from`, to ring bits at..
static void WriteClipBits(uint64_t *bits, uint64_t at, const uint64_t *src, uint32_t from,
                          uint32_t n, int anyClip)
{
    uint64_t end = at + n;
    // Old bits from the previous lap must still be cleared. With at 60 and n 140, bits 60 to 63 go
    // singly, 64 to 191 as two words, and 192 to 199 singly.
    if (!anyClip) {
        while (at < end && (at & 63)) {
            bits[at >> 6] &= ~(1ull << (at & 63));
            ++at;
        }
        while (at + 64 <= end) {
            bits[at >> 6] = 0;
            at += 64;
        }
        while (at < end) {
            bits[at >> 6] &= ~(1ull << (at & 63));
            ++at;
        }
        return;
    }
    // Source and ring offsets can differ within their words, so bits are moved one at a time.
    for (uint32_t i = from; at < end; ++i, ++at) {
        uint64_t mask = 1ull << (at & 63);
        if (src[i >> 6] & (1ull << (i & 63)))
            bits[at >> 6] |= mask;
        else
            bits[at >> 6] &= ~mask;
    }
}

static MinMax Summarise16Raw(const int16_t *s)
{
    int mn = s[0], mx = s[0];
    for (int i = 1; i < 16; ++i) {
        mn = s[i] < mn ? s[i] : mn;
        mx = s[i] > mx ? s[i] : mx;
    }
    MinMax m = { (int16_t)mn, (int16_t)mx };
    return m;
}

static MinMax Summarise16(const MinMax *e)
{
    int mn = e[0].mn, mx = e[0].mx;
    for (int i = 1; i < 16; ++i) {
        mn = e[i].mn < mn ? e[i].mn : mn;
        mx = e[i].mx > mx ? e[i].mx : mx;
    }
    MinMax m = { (int16_t)mn, (int16_t)mx };
    return m;
}

// n may not exceed the ring size, since the samples are split into two runs at most. Calls for a
// channel should follow on from each other, because a block is summarised only by the call that
// reaches its end.
void CaptureStore(Capture *c, int ch, uint64_t pos, const int16_t *samples, uint32_t n,
                  const uint64_t *clipBits, int anyClip)
{
    const uint64_t size = c->size;
    uint64_t at = pos % size;
    uint64_t first = size - at < n ? size - at : n;
    memcpy(c->raw[ch] + at, samples, (size_t)first * sizeof(int16_t));
    memcpy(c->raw[ch], samples + first, (size_t)(n - first) * sizeof(int16_t));
    WriteClipBits(c->clip[ch], at, clipBits, 0, (uint32_t)first, anyClip);
    WriteClipBits(c->clip[ch], 0, clipBits, (uint32_t)first, (uint32_t)(n - first), anyClip);

    // Summarise every block that the new samples completed, level by level.
    const uint64_t end = pos + n;
    for (int l = 0; l < PYRAMID_LEVELS; ++l) {
        const uint64_t b = blockSize[l];
        const uint64_t slots = size / b;
        MinMax *level = c->level[ch][l];
        // With pos 10 and n 30, level 0 has j 0 and last 2: blocks 0 and 1 are summarised, while
        // samples 32 to 39 wait for a later call.
        uint64_t j = pos / b, last = end / b;
        if (j >= last)
            break;  // nothing completed here, so nothing above either
        uint64_t slot = j % slots;
        for (; j < last; ++j) {
            if (l == 0)
                level[slot] = Summarise16Raw(c->raw[ch] + slot * b);
            else
                level[slot] = Summarise16(c->level[ch][l - 1] + slot * 16);
            if (++slot == slots)
                slot = 0;
        }
    }
}

// Extremes of ring positions [a, b), no wrap: the unaligned ends from the
// level below, the aligned middle from the coarsest level that fits. Every
// piece is a plain run of neighbouring entries.
static void RingRange(const Capture *c, int ch, uint64_t a, uint64_t b, int *mn, int *mx)
{
    const int16_t *raw = c->raw[ch];
    int lo = *mn, hi = *mx;
    // From 5 to 100 gives head 16 and tail 96. From 5 to 20 both are 16, so no whole block fits
    // and the samples are read directly.
    uint64_t head = (a + 15) & ~(uint64_t)15, tail = b & ~(uint64_t)15;
    if (head >= tail) {
        for (uint64_t i = a; i < b; ++i) {
            lo = raw[i] < lo ? raw[i] : lo;
            hi = raw[i] > hi ? raw[i] : hi;
        }
        *mn = lo;
        *mx = hi;
        return;
    }
    for (uint64_t i = a; i < head; ++i) {
        lo = raw[i] < lo ? raw[i] : lo;
        hi = raw[i] > hi ? raw[i] : hi;
    }
    for (uint64_t i = tail; i < b; ++i) {
        lo = raw[i] < lo ? raw[i] : lo;
        hi = raw[i] > hi ? raw[i] : hi;
    }
    a = head;
    b = tail;
    for (int l = 0; l < PYRAMID_LEVELS && a < b; ++l) {
        const int shift = BLOCK_SHIFT * (l + 1);
        const MinMax *level = c->level[ch][l];
        uint64_t from = a >> shift, to = b >> shift;
        if (l < PYRAMID_LEVELS - 1) {
            const uint64_t mask = (1ull << (shift + BLOCK_SHIFT)) - 1;
            uint64_t up = (a + mask) & ~mask, down = b & ~mask;
            // For 16 to 992 at level 0, up is 256 and down 768: entries 1 to 15 and 48 to 61 are
            // read here, and level 1 covers the rest with entries 1 and 2.
            if (up < down) {
                // The stretch between up and down goes to the next level.
                for (uint64_t j = from; j < up >> shift; ++j) {
                    lo = level[j].mn < lo ? level[j].mn : lo;
                    hi = level[j].mx > hi ? level[j].mx : hi;
                }
                for (uint64_t j = down >> shift; j < to; ++j) {
                    lo = level[j].mn < lo ? level[j].mn : lo;
                    hi = level[j].mx > hi ? level[j].mx : hi;
                }
                a = up;
                b = down;
                continue;
            }
        }
        for (uint64_t j = from; j < to; ++j) {
            lo = level[j].mn < lo ? level[j].mn : lo;
            hi = level[j].mx > hi ? level[j].mx : hi;
        }
        break;
    }
    *mn = lo;
    *mx = hi;
}

void CaptureRange(const Capture *c, int ch, uint64_t a, uint64_t b, int16_t *mn, int16_t *mx)
{
    // Starting values that the first sample replaces; an empty range returns them as they are,
    // with the minimum above the maximum.
    int lo = 32767, hi = -32768;
    uint64_t at = a % c->size;
    uint64_t n = b - a;
    if (at + n <= c->size) {
        RingRange(c, ch, at, at + n, &lo, &hi);
    } else {
        // Both calls widen the same lo and hi, so the wrapped range yields one result. b - a may
        // not exceed the ring size.
        RingRange(c, ch, at, c->size, &lo, &hi);
        RingRange(c, ch, 0, at + n - c->size, &lo, &hi);
    }
    *mn = (int16_t)lo;
    *mx = (int16_t)hi;
}

static int RingAnyBit(const uint64_t *bits, uint64_t a, uint64_t b)
{
    while (a < b && (a & 63)) {
        if (bits[a >> 6] & (1ull << (a & 63)))
            return 1;
        ++a;
    }
    // Whole words are tested at once; only the unaligned ends need single bits.
    while (a + 64 <= b) {
        if (bits[a >> 6])
            return 1;
        a += 64;
    }
    while (a < b) {
        if (bits[a >> 6] & (1ull << (a & 63)))
            return 1;
        ++a;
    }
    return 0;
}

int CaptureAnyClip(const Capture *c, int ch, uint64_t a, uint64_t b)
{
    uint64_t at = a % c->size;
    uint64_t n = b - a;
    if (at + n <= c->size)
        return RingAnyBit(c->clip[ch], at, at + n);
    return RingAnyBit(c->clip[ch], at, c->size) || RingAnyBit(c->clip[ch], 0, at + n - c->size);
}

void CaptureCopy(const Capture *c, int ch, uint64_t a, uint64_t n, int16_t *out)
{
    uint64_t at = a % c->size;
    // Without a wrap, first equals n and the second copy moves nothing. out needs room for n
    // samples, and n may not exceed the ring size.
    uint64_t first = c->size - at < n ? c->size - at : n;
    memcpy(out, c->raw[ch] + at, (size_t)first * sizeof(int16_t));
    memcpy(out + first, c->raw[ch], (size_t)(n - first) * sizeof(int16_t));
}
