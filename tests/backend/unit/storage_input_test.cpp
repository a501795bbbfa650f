#include "storage/multipart.h"
#include "storage/object_name.h"

#include <gtest/gtest.h>

using namespace kivoro::backend;

TEST(ObjectName, StaysInsideItsFolder)
{
    struct Case {
        std::string name;
        bool allowed;
    } const cases[] = {
        { "avatars/u1/5f1c-foto.png", true },
        { "attachments/c1/uuid-relatório final.pdf", true },
        { "releases/latest.json", true },
        { "a..b/c.d", true },
        { "", false },
        { "/etc/passwd", false },
        { "avatars/u1/../../releases/latest.json", false },
        { "avatars/..", false },
        { "avatars/./x", false },
        { "avatars//x", false },
        { "avatars/x/", false },
        { std::string("avatars/a\0b", 11), false },
        { "avatars/a\nb", false },
        { "avatars\\..\\x", false },
        { std::string(1025, 'a'), false },
    };
    for (auto const& [name, allowed] : cases)
        EXPECT_EQ(!object_name_problem(name).has_value(), allowed) << name;
    EXPECT_TRUE(is_valid_bucket_id("uploads"));
    EXPECT_FALSE(is_valid_bucket_id(".."));
    EXPECT_FALSE(is_valid_bucket_id("up/loads"));
}

TEST(Multipart, FindsTheFileAndFields)
{
    std::string body = "--XyZ\r\n"
                       "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n"
                       "3600\r\n"
                       "--XyZ\r\n"
                       "Content-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                       "Content-Type: image/png\r\n\r\n"
                       "\x89PNG\r\n--not-the-boundary\r\n"
                       "\r\n--XyZ--\r\n";
    auto parts = parse_multipart("multipart/form-data; boundary=XyZ", body);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "cacheControl");
    EXPECT_EQ((*parts)[0].content, "3600");
    EXPECT_EQ((*parts)[1].filename, "blob");
    EXPECT_EQ((*parts)[1].content_type, "image/png");
    EXPECT_EQ((*parts)[1].content, "\x89PNG\r\n--not-the-boundary\r\n");

    EXPECT_EQ(header_parameter("multipart/form-data; boundary=\"a b\"", "boundary"), "a b");
    char const* const broken[] = { "", "--XyZ", "--XyZ\r\nContent-Disposition: form-data; name=a\r\n\r\nno end", "garbage" };
    for (auto const* text : broken)
        EXPECT_FALSE(parse_multipart("multipart/form-data; boundary=XyZ", text).has_value()) << text;
    EXPECT_FALSE(parse_multipart("multipart/form-data", body).has_value());
}
