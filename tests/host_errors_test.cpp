// The errno table: walked whole, and held to the numbers users are promised.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace {

using console::disk_error_for_errno;
using console::FailurePlace;

// Each row is looked up without a place, so the number written in the table must be the one
// disk_error_for_errno gives by default.
TEST(HostErrors, EveryRowIsOneErrnoWithANumberTheProgramsKnow) {
    // The whole range a row may use: a row with a number outside this set fails until the number
    // is added here.
    const std::set<int> known = {51, 53, 57, 58, 61, 64, 70, 71, 72, 74, 75, 76};
    std::set<int> seen;
    for (const auto& row : console::errno_table()) {
        SCOPED_TRACE(row.errno_value);
        // insert reports false in second when the value is already there, which is how a repeated
        // errno shows.
        EXPECT_TRUE(seen.insert(row.errno_value).second) << "errno listed twice";
        EXPECT_TRUE(known.count(row.number)) << row.number;
        EXPECT_EQ(disk_error_for_errno(row.errno_value), row.number);
    }
}

// ENOENT is the pair to watch: the same errno is 53 at the last component and 76 on the way to it.
// The row with 0 holds the lookup to 51 for a value that is no error.
TEST(HostErrors, TheNumbersOfTheHostNotes) {
    const struct {
        int errno_value;
        FailurePlace place;
        int number;
    } cases[] = {
        {ENOENT, FailurePlace::last_component, 53}, {ENOENT, FailurePlace::on_the_way, 76},
        {ENOTDIR, FailurePlace::on_the_way, 76},    {EEXIST, FailurePlace::last_component, 58},
        {EACCES, FailurePlace::last_component, 70}, {EROFS, FailurePlace::last_component, 70},
        {EPERM, FailurePlace::last_component, 70},  {EISDIR, FailurePlace::last_component, 75},
        {EBUSY, FailurePlace::last_component, 75},  {ENOMEDIUM, FailurePlace::last_component, 71},
        {EIO, FailurePlace::last_component, 57},    {ENOSPC, FailurePlace::last_component, 61},
        {EXDEV, FailurePlace::last_component, 74},  {ENAMETOOLONG, FailurePlace::on_the_way, 64},
        {EMFILE, FailurePlace::last_component, 51}, {EINVAL, FailurePlace::last_component, 51},
        {0, FailurePlace::last_component, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errno_value);
        EXPECT_EQ(disk_error_for_errno(c.errno_value, c.place), c.number);
    }
}

TEST(HostErrors, RaisingCarriesTheNumberAndTheName) {
    try {
        // The place is given as on_the_way because 76 then proves it reached the lookup; the last
        // component would give 53.
        console::raise_host_error(ENOENT, "B:X.WKS", FailurePlace::on_the_way);
        FAIL() << "did not raise";
    } catch (const console::DiskError& e) {
        EXPECT_EQ(e.number(), 76);
        EXPECT_EQ(e.subject(), "B:X.WKS");
    }
}

}  // namespace
