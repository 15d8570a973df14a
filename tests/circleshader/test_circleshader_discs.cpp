// test_circleshader_discs.cpp - the procedure that makes circleshader's next
// disc follows the reference generator in the order of draws, so every run
// paints the same sequence of discs.

#include "disc.h"
#include "reference.h"

#include <gtest/gtest.h>

// NOTE: the generator is program-wide and seeded once, on first use; this
// is the only test in this program that draws from it, so it starts at the
// first disc of a run.
TEST(NextDisc, FollowsTheReferenceGeneratorInTheOrderOfDraws)
{
    const std::vector<ReferenceDisc> expected = referenceDiscs(5000);
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const Disc disc = nextDisc();
        const ReferenceDisc& e = expected[i];
        ASSERT_EQ(disc.colour.r, e.red) << "disc " << i;
        ASSERT_EQ(disc.colour.g, e.green) << "disc " << i;
        ASSERT_EQ(disc.colour.b, e.blue) << "disc " << i;
        ASSERT_EQ(disc.colour.a, e.alpha) << "disc " << i;
        ASSERT_EQ(disc.radius, e.radius) << "disc " << i;
        ASSERT_EQ(disc.centre.x, e.x) << "disc " << i;
        ASSERT_EQ(disc.centre.y, e.y) << "disc " << i;
    }
}

