// The errno table: walked whole, and held to the numbers users are promised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace {

using console::disk_error_for_errno;
using console::FailurePlace;

// Holds the errno table to a separately written list in both directions, then checks raising and
// wording. One test looks up each promise and compares its number, while another walks the table's
// rows and searches for a promise behind each, so a wrong number fails the first and an unpromised
// row the second. The remaining tests check that a raised error keeps its number and subject, and
// that numbers yield their expected descriptions.
struct Promise {
    int errno_value;
    FailurePlace place;
    int number;
};

// The numbers users are promised, written out here rather than read from the table.
constexpr Promise promises[] = {
    {ENOENT, FailurePlace::last_component, 53},
    {ENOENT, FailurePlace::on_the_way, 76},
    {ENOTDIR, FailurePlace::on_the_way, 76},
    {ELOOP, FailurePlace::on_the_way, 76},
    {EEXIST, FailurePlace::last_component, 58},
    {ENOTEMPTY, FailurePlace::last_component, 58},
    {ENAMETOOLONG, FailurePlace::on_the_way, 64},
    {EILSEQ, FailurePlace::last_component, 64},
    {EACCES, FailurePlace::last_component, 70},
    {EROFS, FailurePlace::last_component, 70},
    {EPERM, FailurePlace::last_component, 70},
    {EISDIR, FailurePlace::last_component, 75},
    {EBUSY, FailurePlace::last_component, 75},
    {ETXTBSY, FailurePlace::last_component, 75},
    {ENOMEDIUM, FailurePlace::last_component, 71},
    {EMEDIUMTYPE, FailurePlace::last_component, 72},
    {EUCLEAN, FailurePlace::last_component, 72},
    {EIO, FailurePlace::last_component, 57},
    {ENOSPC, FailurePlace::last_component, 61},
    {EDQUOT, FailurePlace::last_component, 61},
    {EXDEV, FailurePlace::last_component, 74},
    // Anything else is an unexpected error.
    {EMFILE, FailurePlace::last_component, 51},
    {EINVAL, FailurePlace::last_component, 51},
    {0, FailurePlace::last_component, 51},
};

TEST(HostErrors, ThePromisedNumbers) {
    for (const Promise& p : promises) {
        SCOPED_TRACE(p.errno_value);
        EXPECT_EQ(disk_error_for_errno(p.errno_value, p.place), p.number);
    }
}

TEST(HostErrors, TheTableHoldsNothingButThePromises) {
    std::set<int> seen;
    for (const auto& row : console::errno_table()) {
        SCOPED_TRACE(row.errno_value);
        // The second member of insert's result is false when the errno was already seen, so two
        // rows for one errno fail even if both numbers are promised.
        EXPECT_TRUE(seen.insert(row.errno_value).second) << "errno listed twice";
        const bool promised =
            std::any_of(std::begin(promises), std::end(promises), [&](const Promise& p) {
                // The place is not compared, so a row for ENOENT passes with either 53 or 76, each
                // being promised for some place. How the place decides the number is checked by
                // ThePromisedNumbers.
                return p.errno_value == row.errno_value && p.number == row.number;
            });
        EXPECT_TRUE(promised) << "a row without a promise: number " << row.number;
    }
}

TEST(HostErrors, RaisingCarriesTheNumberAndTheName) {
    try {
        // ENOENT gives 76 for on_the_way but 53 for last_component, so the 76 expected below also
        // shows that the place reaches the lookup.
        console::raise_host_error(ENOENT, "B:X.WKS", FailurePlace::on_the_way);
        FAIL() << "did not raise";
    } catch (const console::DiskError& e) {
        EXPECT_EQ(e.number(), 76);
        EXPECT_EQ(e.subject(), "B:X.WKS");
    }
}

}  // namespace

namespace {

// The descriptions reported on standard error when no handler is active.
TEST(DiskErrorNames, EveryNumberHasItsOwnWords) {
    // 51 and 99 expect the same words, so a description may serve several numbers.
    const struct {
        int number;
        const char* description;
    } cases[] = {
        {24, "device timeout"},         {25, "device fault"},       {52, "bad file number"},
        {53, "file not found"},         {55, "file already open"},  {57, "device I/O error"},
        {58, "file already exists"},    {61, "disk full"},          {62, "input past end"},
        {64, "bad file name"},          {68, "device unavailable"}, {70, "permission denied"},
        {71, "disk not ready"},         {72, "disk media error"},   {74, "rename across disks"},
        {75, "path/file access error"}, {76, "path not found"},     {51, "unexpected error"},
        {99, "unexpected error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_STREQ(console::describe_disk_error(c.number), c.description);
    }
    // Only the numbers must be unique here, since a second row for one number would leave its
    // description ambiguous.
    std::set<int> seen;
    for (const auto& row : console::disk_error_names())
        EXPECT_TRUE(seen.insert(row.number).second) << row.number << " described twice";
}

}  // namespace
