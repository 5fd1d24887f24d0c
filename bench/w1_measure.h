// The measurements of a W1 run: the export itself (wall and CPU time, peak RSS), the cost of
// producing the content alone, and the deflate floor of the package read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "w1_report.h"

namespace pptx::bench::w1 {

struct Images;

using Clock = std::chrono::steady_clock;

double CpuSeconds();
long PeakRssKiB();
double Seconds(Clock::duration d);

// Producing the content alone: the driver's share of the measured time.
double MeasureDriver(int pages);

// CreateOOXMLDocument ... GenerateOOXMLDocument with W1, timed into result (seconds,
// cpuSeconds, peakRssKiB); false when the library reports a failure.
bool Export(const std::string& path, int pages, Images& images, Result& result);

// ---- Reading the package back and the deflate floor ----

struct Entry {
    std::string name;
    std::vector<unsigned char> data;
    std::uint32_t crc = 0;         // from the central directory
    std::uint64_t compressed = 0;  // as stored by the library
    bool deflated = true;          // method 8 (deflate); false: method 0 (stored)
};

// Every entry inflated into memory (libzip with consistency checks).
std::vector<Entry> ReadPackage(const std::string& path);

// Raw deflate at the default level, one stream per entry, and CRC-32 of every entry the package
// holds deflated; CRC-32 alone of every entry it holds stored: the work any writer of the same
// package must do, on one thread. Only this is timed.
Floor MeasureFloor(const std::vector<Entry>& entries);

}  // namespace pptx::bench::w1
