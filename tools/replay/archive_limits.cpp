/*
 * Inflates the entries of a ZIP archive in 64 KiB chunks whose contents are thrown away, and
 * returns the first problem found as a message, or an empty string. The path is opened and
 * examined on its own first, and libzip is asked to open it only when that found a regular file.
 * Each entry then meets its declared size against the limit, a running count while it inflates,
 * and a final comparison of count and declaration. The first problem ends the walk; the open entry
 * and the archive are still closed on that way out.
 */
#include "archive_limits.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "image.h"
#include "text.h"

namespace pptx::replay {

std::string ArchiveBeyondLimits(const std::filesystem::path& package, std::uint64_t maxEntryBytes,
                                std::uint64_t maxTotalBytes) {
    // Only a regular file is read: a FIFO or a device would hang or never end.
    const int fd = ::open(package.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("cannot read: ") + std::strerror(errno);
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted) return std::string("cannot read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "cannot read: it is " + DescribeFileType(st.st_mode) + ", not a package file";

    int errorCode = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &errorCode);
    if (archive == nullptr) return {};  // the package check says why it is not an archive
    std::string problem;
    std::uint64_t total = 0;
    std::vector<unsigned char> chunk(1 << 16);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && problem.empty(); ++i) {
        zip_stat_t entry;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &entry) != 0 || entry.name == nullptr) continue;
        const std::string name = Printable(entry.name, 200);
        // Without ZIP_STAT_SIZE in `valid`, entry.size has no meaning, so the comparisons with the
        // declared size are skipped and only the running count limits the entry.
        if ((entry.valid & ZIP_STAT_SIZE) != 0 && entry.size > maxEntryBytes) {
            problem = name + ": declares " + std::to_string(entry.size) + " bytes, more than the limit of " +
                      std::to_string(maxEntryBytes) + " bytes (--max-file-size)";
            break;
        }
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr) continue;  // reported by the package check
        std::uint64_t held = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
            if (got <= 0) break;  // a read error is reported by the package check
            held += static_cast<std::uint64_t>(got);
            // Tested after every chunk, so at most one chunk is inflated past a limit. With
            // maxTotalBytes 1000 and 900 bytes in `total`, an entry fails once `held` passes 100.
            if (held > maxEntryBytes || total + held > maxTotalBytes) {
                problem = name + ": inflates to more than the limit of " +
                          std::to_string(held > maxEntryBytes ? maxEntryBytes : maxTotalBytes) +
                          " bytes (--max-file-size)";
                break;
            }
            if ((entry.valid & ZIP_STAT_SIZE) != 0 && held > entry.size) {
                problem = name + ": holds more than the " + std::to_string(entry.size) + " bytes it declares";
                break;
            }
        }
        zip_fclose(file);
        if (problem.empty() && (entry.valid & ZIP_STAT_SIZE) != 0 && held < entry.size) {
            problem = name + ": declares " + std::to_string(entry.size) + " bytes but holds " + std::to_string(held);
        }
        total += held;
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return problem;
}

}  // namespace pptx::replay
