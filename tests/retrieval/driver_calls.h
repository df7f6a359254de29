// Reads the recorded driver calls back: the arguments of each call of one
// function, as the text the recording double wrote for them.
#ifndef VESTREL_TESTS_DRIVER_CALLS_H
#define VESTREL_TESTS_DRIVER_CALLS_H

#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "support/fake_qelvix.h"

typedef std::vector<std::string> CallArgs;

inline std::vector<CallArgs> CallsTo(const std::string &function)
{
    std::vector<CallArgs> calls;
    for (const std::string &line : fakeQelvix.log) {
        if (line.compare(0, function.size() + 1, function + "(") != 0)
            continue;
        std::string inside = line.substr(function.size() + 1, line.size() - function.size() - 2);
        CallArgs args;
        size_t from = 0;
        for (;;) {
            size_t comma = inside.find(", ", from);
            args.push_back(inside.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 2;
        }
        calls.push_back(args);
    }
    return calls;
}

// The recorded text of a double is "%.17g", which reads back exactly.
inline double ArgDouble(const std::string &text)
{
    return strtod(text.c_str(), nullptr);
}

// The sample of the capture that a time in ns falls in, counted from the
// capture's first sample, as a driver finds it. A time made of a few
// products may lie a rounding error below the sample it names; up to a
// millionth of an interval below a sample's start counts as that sample.
inline long long SampleOfTime(double ns, double intervalNs)
{
    return (long long)floor(ns / intervalNs + 1e-6);
}

inline unsigned long ArgUnsigned(const std::string &text)
{
    return strtoul(text.c_str(), nullptr, 10);
}

#endif
