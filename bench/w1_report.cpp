/*
 * Turns a filled Result into text, either an aligned table row under a matching header or one line
 * of JSON. Both derive their ratios from the same fields, dividing by the floor time, the export
 * time and the page count, so these must be nonzero. The row rounds for reading, while the JSON
 * line keeps more digits and raw byte counts.
 */
#include "w1_report.h"

#include <thread>

namespace pptx::bench::w1 {

std::string Fixed(double value, int precision) {
    std::string out;
    AppendChars(out, value, std::chars_format::fixed, precision);
    return out;
}

// Text already as wide as the column is returned whole, so a large number shifts the row instead
// of losing digits.
std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

const char* TargetName(Target t) {
    return t == Target::File ? "file" : "memory";
}

// The widths here and in TableRow must change together; both add up to 101 characters.
std::string TableHeader() {
    return PadLeft("N", 6) + "  " + PadRight("target", 6) + PadLeft("time s", 9) + PadLeft("floor s", 9) +
           PadLeft("ratio", 7) + PadLeft("cpu/fl", 7) + PadLeft("pages/s", 9) + PadLeft("XML MB", 9) +
           PadLeft("media MB", 10) + PadLeft("pkg MB", 9) + PadLeft("RSS MiB", 9) + PadLeft("ms/page", 9);
}

std::string TableRow(const Result& r) {
    // Package sizes are shown in decimal megabytes, but the resident set in MiB.
    const double mb = 1e6;
    return PadLeft(Int(r.pages), 6) + "  " + PadRight(TargetName(r.target), 6) + PadLeft(Fixed(r.seconds, 3), 9) +
           PadLeft(Fixed(r.floor.seconds, 3), 9) + PadLeft(Fixed(r.seconds / r.floor.seconds, 2), 7) +
           PadLeft(Fixed(r.cpuSeconds / r.floor.seconds, 2), 7) + PadLeft(Fixed(r.pages / r.seconds, 1), 9) +
           PadLeft(Fixed(static_cast<double>(r.xmlBytes) / mb, 1), 9) +
           PadLeft(Fixed(static_cast<double>(r.mediaBytes) / mb, 1), 10) +
           PadLeft(Fixed(static_cast<double>(r.packageBytes) / mb, 1), 9) +
           PadLeft(Fixed(static_cast<double>(r.peakRssKiB) / 1024.0, 1), 9) +
           PadLeft(Fixed(r.seconds * 1000.0 / r.pages, 3), 9);
}

std::string JsonLine(const Result& r) {
    std::string j = "{\"workload\":\"W1\"";
    // Puts a comma before each member, which works because the string already holds the first one.
    // The value goes in verbatim, so a string must bring its own quotes, as target does.
    auto field = [&](const char* key, const std::string& value) {
        j += ",\"";
        j += key;
        j += "\":";
        j += value;
    };
    field("pages", Int(r.pages));
    field("target", std::string("\"") + TargetName(r.target) + "\"");
    field("time_s", Fixed(r.seconds, 6));
    field("cpu_s", Fixed(r.cpuSeconds, 6));
    field("floor_s", Fixed(r.floor.seconds, 6));
    field("ratio", Fixed(r.seconds / r.floor.seconds, 4));
    field("cpu_ratio", Fixed(r.cpuSeconds / r.floor.seconds, 4));
    field("pages_per_s", Fixed(r.pages / r.seconds, 3));
    field("time_per_page_ms", Fixed(r.seconds * 1000.0 / r.pages, 4));
    // This share is also contained in time_s and is not subtracted from it.
    field("driver_s", Fixed(r.driverSeconds, 6));
    field("xml_bytes", Int(r.xmlBytes));
    field("media_bytes", Int(r.mediaBytes));
    field("package_bytes", Int(r.packageBytes));
    field("stored_bytes", Int(r.storedBytes));
    field("deflated_stored_bytes", Int(r.deflatedStoredBytes));
    field("floor_deflated_bytes", Int(r.floor.deflated));
    field("floor_deflated_entries", Int(r.floor.deflatedEntries));
    field("floor_stored_entries", Int(r.floor.storedEntries));
    field("entries", Int(r.entries));
    field("media_parts", Int(r.mediaParts));
    field("peak_rss_kib", Int(r.peakRssKiB));
    field("memory_capacity_mib", Int(r.memoryMiB));
    // Counts hardware threads, and is 0 when the number cannot be determined.
    field("cores", Int(std::thread::hardware_concurrency()));
    j += "}";
    return j;
}

}  // namespace pptx::bench::w1
