// The manager as the lower layers see it: published while it lives, its file cache, its device
// tables and its per-Aculab-handle stores.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/debug_log.h"
#include "net/file_cache_owner.h"
#include "node/exception_cm.h"
#include "node/vesmarin_manager.h"
#include "telephony/aculab_channel_store.h"
#include "telephony/device_handle_lookup.h"
#include "testing/debug_files.h"
#include "testing/loopback_socket.h"
#include "testing/manager_on_boards.h"
#include "testing/temp_root.h"

namespace ruzd::node {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

using ruzd::testing::DebugLines;

// Creates FileCache under the working folder before any manager is built, for the cache removal
// tests.
class ManagerServicesTest : public testing::ManagerOnBoardsTest {
protected:
    ManagerServicesTest() { fs::create_directories(work_.path() / "FileCache"); }

    // A default-settings manager that has gone through Initialise, which is what publishes it.
    // Tests that only need its tables build one without this call.
    std::shared_ptr<CVesmarinManager> Start() {
        auto manager = std::make_shared<CVesmarinManager>(ManagerSettings{});
        manager->Initialise(nullptr);
        return manager;
    }

    // Makes the parent folders and writes a small file.
    static void WriteFile(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "voice";
    }
};

// Whether the file cache and both tables of `manager` are the published ones.
bool IsPublished(CVesmarinManager& manager) {
    // Compares addresses only. The cast takes the FileCacheOwner base of the manager, since the
    // published cache owner is held through that base.
    return net::PublishedFileCacheOwner().Lock().get() ==
               static_cast<net::FileCacheOwner*>(&manager) &&
           telephony::PublishedDeviceHandles().Lock().get() == &manager.Devices() &&
           telephony::PublishedAculabChannels().Lock().get() == &manager.AculabTables();
}

TEST_F(ManagerServicesTest, PublishedWhileItLivesAndWithdrawnWithIt) {
    auto manager = Start();
    EXPECT_TRUE(IsPublished(*manager));

    // A second manager is refused and, going, leaves the first one published.
    {
        // Initialise throws CExceptionCM while another manager is published. Destroying the
        // refused manager at the end of the block must not withdraw the first one.
        auto second = std::make_shared<CVesmarinManager>(ManagerSettings{});
        EXPECT_THROW(second->Initialise(nullptr), CExceptionCM);
    }
    EXPECT_TRUE(IsPublished(*manager));

    // Dropping the last owner withdraws all three published objects.
    manager.reset();
    EXPECT_EQ(net::PublishedFileCacheOwner().Lock(), nullptr);
    EXPECT_EQ(telephony::PublishedDeviceHandles().Lock(), nullptr);
    EXPECT_EQ(telephony::PublishedAculabChannels().Lock(), nullptr);
}

TEST_F(ManagerServicesTest, FileListenerListensOnTheRegistryPortUntilTheManagerGoes) {
    auto manager = Start();
    ASSERT_NE(manager->FileListener(), nullptr);
    // The listener is on the port the fixture set in the registry.
    EXPECT_EQ(manager->FileListener()->Port(), static_cast<int32_t>(file_port_));
    // Waits until the listener accepts before checking that a connection is possible.
    EXPECT_TRUE(testing::RawConnection::ConnectWhenListening(file_port_).valid());
    manager.reset();
    // The listener went with the manager.
    EXPECT_FALSE(testing::RawConnection::Connect(file_port_).valid());
}

TEST_F(ManagerServicesTest, RemoveFileFromCacheDeletesTheFileWhateverItsCase) {
    const fs::path logFolder = root_.path() / "drives" / "c" / "Debug";
    fs::create_directories(logFolder);
    // C:\Debug maps to root_/drives/c/Debug, the folder whose lines DebugLines reads below.
    foundation::StartDebugLog("C:\\Debug\\Node", 0, true, 0);

    const fs::path cached = work_.path() / "FileCache" / "Prompts" / "Hello.vox";
    const fs::path readOnly = work_.path() / "FileCache" / "Locked.vox";
    WriteFile(cached);
    WriteFile(readOnly);
    // With owner write removed, Locked.vox is still deleted, as the checks below require.
    fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::remove);
    WriteFile(work_.path() / "FileCache" / "Prompts" / "Other.vox");

    CVesmarinManager manager{ManagerSettings{}};
    // Names are relative to the cache, use backslashes and may be in any case. The log shows the
    // path it removed, upper-cased under .\FILECACHE.
    manager.RemoveFileFromCache("prompts\\HELLO.VOX");
    manager.RemoveFileFromCache("Locked.vox");
    manager.RemoveFileFromCache("Prompts\\Missing.vox");
    // The log is stopped before its files are read.
    foundation::StopDebugLog();

    EXPECT_FALSE(fs::exists(cached));
    EXPECT_FALSE(fs::exists(readOnly));
    EXPECT_TRUE(fs::exists(work_.path() / "FileCache" / "Prompts" / "Other.vox"));
    const auto lines = DebugLines(logFolder);
    EXPECT_THAT(lines, Contains(EndsWith("RemoveFileFromCache prompts\\HELLO.VOX")));
    EXPECT_THAT(lines, Contains(EndsWith("file removed: .\\FILECACHE\\PROMPTS\\HELLO.VOX")));
    EXPECT_THAT(lines, Contains(EndsWith("file removed: .\\FILECACHE\\LOCKED.VOX")));
    // A file that is not there is no failure.
    EXPECT_THAT(lines, Not(Contains(HasSubstr("MISSING.VOX"))));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("failed"))));
}

TEST_F(ManagerServicesTest, RemoveFileFromCacheRefusesNamesOutsideTheCache) {
    const fs::path outside = work_.path() / "Outside.vox";
    const fs::path drive = root_.path() / "drives" / "c" / "Outside.vox";
    WriteFile(outside);
    WriteFile(drive);

    CVesmarinManager manager{ManagerSettings{}};
    // Each of these climbs out of the cache, names a drive or the root, or is empty. None of them
    // deletes anything.
    for (const char* name : {"..\\Outside.vox", "Prompts\\..\\..\\Outside.vox", "C:\\Outside.vox",
                             "\\Outside.vox", "/Outside.vox", ""}) {
        manager.RemoveFileFromCache(name);
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(drive));
}

TEST_F(ManagerServicesTest, AculabStoresReturnWhatWasLastSetPerHandle) {
    CVesmarinManager manager{ManagerSettings{}};
    telephony::AculabChannelStore& services = manager.AculabTables();

    // Every value that was never set reads as -1.
    EXPECT_EQ(services.GetProsodyStream(10000), -1);
    EXPECT_EQ(services.GetProsodyTimeslot(10000), -1);
    EXPECT_EQ(services.GetProsodyModule(10000), -1);
    EXPECT_EQ(services.GetAculabCardIndex(10000), -1);

    services.SetProsodyStream(10000, 32);
    services.SetProsodyTimeslot(10000, 5);
    services.SetProsodyModule(10000, 77);
    // A second set replaces the first, and handle 10001 keeps its own entry.
    services.SetProsodyStream(10000, 33);
    services.SetProsodyStream(10001, 0);
    services.SetAculabCardSerial(10000, "ab-123");
    // Reached again through AculabTables, and it is the same store.
    manager.AculabTables().SetAculabCardIndex(10000, 2);
    EXPECT_EQ(services.GetProsodyStream(10000), 33);
    EXPECT_EQ(services.GetProsodyStream(10001), 0);
    EXPECT_EQ(services.GetProsodyTimeslot(10000), 5);
    EXPECT_EQ(services.GetProsodyTimeslot(10001), -1);
    EXPECT_EQ(services.GetProsodyModule(10000), 77);
    EXPECT_EQ(services.GetAculabCardIndex(10000), 2);
    EXPECT_EQ(manager.AculabTables().GetAculabCardSerial(10000), "ab-123");

    // The library's handles are opaque: any address stands for one.
    int in = 0, ref = 0, out = 0, rx = 0, tx = 0;
    // Addresses are stored and returned unchanged. They are only compared, never read through.
    auto* channelIn = reinterpret_cast<tSMChannelId_struct*>(&in);
    auto* channelRef = reinterpret_cast<tSMChannelId_struct*>(&ref);
    auto* channelOut = reinterpret_cast<tSMChannelId_struct*>(&out);
    services.SetEchoCancelIn(10000, channelIn);
    services.SetEchoCancelRef(10000, channelRef);
    services.SetEchoCancelOut(10000, channelOut);
    services.SetVMPrxId(10000, reinterpret_cast<tSMVMPrxId_struct*>(&rx));
    services.SetVMPtxId(10000, reinterpret_cast<tSMVMPtxId_struct*>(&tx));
    // The same address is stored under two kinds, and each kind keeps its own entry.
    services.SetTDMrxId(10000, reinterpret_cast<tSMTDMrxId_struct*>(&rx));
    services.SetTDMtxId(10000, reinterpret_cast<tSMTDMtxId_struct*>(&tx));
    EXPECT_EQ(services.GetEchoCancelIn(10000), channelIn);
    EXPECT_EQ(services.GetEchoCancelRef(10000), channelRef);
    EXPECT_EQ(services.GetEchoCancelOut(10000), channelOut);
    EXPECT_EQ(services.GetEchoCancelIn(10001), nullptr);
    EXPECT_EQ(services.GetVMPrxId(10000), reinterpret_cast<tSMVMPrxId_struct*>(&rx));
    EXPECT_EQ(services.GetVMPtxId(10000), reinterpret_cast<tSMVMPtxId_struct*>(&tx));
    EXPECT_EQ(services.GetTDMrxId(10000), reinterpret_cast<tSMTDMrxId_struct*>(&rx));
    EXPECT_EQ(services.GetTDMtxId(10000), reinterpret_cast<tSMTDMtxId_struct*>(&tx));

    // Storing null clears only that entry.
    services.SetEchoCancelRef(10000, nullptr);
    // Clearing one entry of a handle leaves its other entries in place.
    services.SetVMPrxId(10000, nullptr);
    services.SetTDMtxId(10000, nullptr);
    EXPECT_EQ(services.GetEchoCancelRef(10000), nullptr);
    EXPECT_EQ(services.GetEchoCancelIn(10000), channelIn);
    EXPECT_EQ(services.GetVMPrxId(10000), nullptr);
    EXPECT_EQ(services.GetVMPtxId(10000), reinterpret_cast<tSMVMPtxId_struct*>(&tx));
    EXPECT_EQ(services.GetTDMtxId(10000), nullptr);
    EXPECT_EQ(services.GetTDMrxId(10000), reinterpret_cast<tSMTDMrxId_struct*>(&rx));
}

TEST_F(ManagerServicesTest, DeviceHandlesAreLookedUpInTheTableOfTheirType) {
    CVesmarinManager manager{ManagerSettings{}};
    const telephony::DeviceHandleLookup& services = manager.Devices();
    using telephony::kBoardLineDeviceBase;

    int32_t handle = 0;
    // A failed lookup writes -1 to the handle.
    EXPECT_FALSE(services.GetDeviceHandle(4, telephony::kPortTypeVoice, &handle));
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(services.GetIPDeviceHandle(4, &handle));
    EXPECT_EQ(handle, -1);

    manager.Devices().Voice().Set(4, 401);
    manager.Devices().Network().Set(4, 403);
    manager.Devices().Station().Set(4, 405);
    manager.Devices().Ip().Set(4, 407);
    // The second IP key is the line-device base plus 1.
    manager.Devices().Ip().Set(kBoardLineDeviceBase + 1, 418);
    manager.Devices().Voice().Set(4, 411);  // replaces

    EXPECT_TRUE(services.GetDeviceHandle(4, telephony::kPortTypeVoice, &handle));
    EXPECT_EQ(handle, 411);
    EXPECT_TRUE(services.GetDeviceHandle(4, telephony::kPortTypeNetwork, &handle));
    EXPECT_EQ(handle, 403);
    EXPECT_TRUE(services.GetDeviceHandle(4, telephony::kPortTypeStation, &handle));
    EXPECT_EQ(handle, 405);
    // kPortTypeGlobalCallIp and kPortTypeIp both read the IP table, as the lookups for 4 and for
    // the base plus 1 show.
    EXPECT_TRUE(services.GetDeviceHandle(4, telephony::kPortTypeGlobalCallIp, &handle));
    EXPECT_EQ(handle, 407);
    EXPECT_TRUE(
        services.GetDeviceHandle(kBoardLineDeviceBase + 1, telephony::kPortTypeIp, &handle));
    EXPECT_EQ(handle, 418);
    EXPECT_TRUE(services.GetIPDeviceHandle(kBoardLineDeviceBase + 1, &handle));
    EXPECT_EQ(handle, 418);
    // A type of no table: not found, the handle untouched.
    handle = 99;
    // A type with no table fails and leaves the handle as it was, unlike a lookup that misses in
    // an existing table.
    EXPECT_FALSE(services.GetDeviceHandle(4, 2, &handle));
    EXPECT_EQ(handle, 99);

    // Erase touches only the IP table, and erasing an absent key is allowed.
    manager.Devices().Ip().Erase(4);
    manager.Devices().Ip().Erase(12345);  // absent: no error
    EXPECT_FALSE(services.GetIPDeviceHandle(4, &handle));
    EXPECT_EQ(handle, -1);
    EXPECT_TRUE(services.GetDeviceHandle(4, telephony::kPortTypeStation, &handle));
    EXPECT_EQ(handle, 405);
}

}  // namespace
}  // namespace ruzd::node
