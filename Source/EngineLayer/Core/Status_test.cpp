/*
 * Tests the Status kinds and messages and Result: how system error numbers map to kinds, the
 * message format, what context and text rendering do to ok and failed statuses, and how a Result
 * holds either a value or a reason.
 */
#include "EngineLayer/Core/Status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace
{

using parlo::Result;
using parlo::Status;
using parlo::StatusCode;

TEST(StatusTest, SystemErrorsBecomeTheKindACallerActsOnWithTheFileAndTheSystemsReason)
{
    struct Case
    {
        int errorNumber;
        StatusCode code;
        const char* reason;
    };
    // Each error number the mapping names appears once, plus two that fall through to IoError; the
    // expected reasons are the C library's strerror texts, so they must match the platform's
    // wording exactly.
    const std::vector<Case> cases = {
        {ENOENT, StatusCode::NotFound, "No such file or directory"},
        {ENOTDIR, StatusCode::NotFound, "Not a directory"},
        {EACCES, StatusCode::PermissionDenied, "Permission denied"},
        {EPERM, StatusCode::PermissionDenied, "Operation not permitted"},
        {EROFS, StatusCode::PermissionDenied, "Read-only file system"},
        {ENOSPC, StatusCode::IoError, "No space left on device"},
        {EISDIR, StatusCode::IoError, "Is a directory"},
    };
    for (const Case& c : cases)
    {
        const Status status = Status::FromSystemError(c.errorNumber, "Could not write", "Game/de/Game.archive");
        EXPECT_FALSE(status.ok());
        // Streaming the reason names the case that failed in the test output.
        EXPECT_EQ(status.code(), c.code) << c.reason;
        EXPECT_EQ(status.message(), std::string("Could not write Game/de/Game.archive: ") + c.reason);
    }
}

TEST(StatusTest, OkCarriesNothingAndContextGoesInFrontOfAFailure)
{
    EXPECT_TRUE(Status().ok());
    EXPECT_EQ(Status::Ok(), Status());
    // Context is not added to an ok status, so its message stays empty.
    EXPECT_EQ(Status::Ok().WithContext("Packing: "), Status::Ok());
    EXPECT_EQ(Status::Ok().ToString(), "ok");

    const Status denied = Status::PermissionDenied("Could not write a.txt: Permission denied");
    const Status packed = denied.WithContext("Packing failed: ");
    EXPECT_TRUE(packed.IsPermissionDenied());
    EXPECT_EQ(packed.message(), "Packing failed: Could not write a.txt: Permission denied");
    EXPECT_EQ(Status::Corrupt("bad").ToString(), "corrupt: bad");
    EXPECT_EQ(Status::IoError("x").ToString(), "I/O error: x");
    // Equality compares the kind as well as the message.
    EXPECT_NE(Status::NotFound("x"), Status::IoError("x"));
}

TEST(StatusTest, AResultHoldsAValueOrTheStatusThatSaysWhyNot)
{
    Result<std::string> text(std::string("hello"));
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text.status().ok());
    EXPECT_EQ(*text, "hello");
    EXPECT_EQ(text->size(), 5u);

    Result<std::string> missing(Status::NotFound("Could not read a.txt: No such file or directory"));
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.status().IsNotFound());
    // A Result with no value yields the fallback instead.
    EXPECT_EQ(missing.value_or("fallback"), "fallback");

    // An ok status is no reason: such a result is a mistake of the caller and says so.
    Result<int> mistaken{Status::Ok()};
    // The Result constructor replaced the ok status with an InvalidArgument one, so the result
    // reports a failure rather than holding nothing silently.
    EXPECT_FALSE(mistaken.ok());
    EXPECT_EQ(mistaken.status().code(), StatusCode::InvalidArgument);
}

} // namespace
