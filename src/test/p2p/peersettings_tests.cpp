/*
 * Checks that UpdatePeerSettings carries over the fields its callback leaves alone, and that a
 * snapshot handed out by GetPeerSettings does not move with later updates.
 */
#include <p2p/peersettings.h>

#include <test/fixtures/peer_settings.h>

#include <gtest/gtest.h>

namespace {

TEST(PeerSettingsTest, UpdateKeepsOtherFieldsAndHeldSnapshots)
{
    const CScopedPeerSettings restore([](CPeerSettings&) {});
    UpdatePeerSettings([](CPeerSettings& s) {
        s.userAgent = "/start-up:1/";
        s.nBanScore = 100;
    });
    // Taken between the two updates, so it must still show 100 once 7 is in force.
    const std::shared_ptr<const CPeerSettings> before = GetPeerSettings();

    UpdatePeerSettings([](CPeerSettings& s) { s.nBanScore = 7; });
    const std::shared_ptr<const CPeerSettings> after = GetPeerSettings();
    EXPECT_EQ(after->nBanScore, 7);
    EXPECT_EQ(after->userAgent, "/start-up:1/") << "a field nobody changed keeps its value";
    // A reader part-way through a message keeps the settings it started with.
    EXPECT_EQ(before->nBanScore, 100);
}

} // namespace
