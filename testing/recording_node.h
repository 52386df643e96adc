#pragma once

// The node program as the central server records with it: write opens of recordings in the
// file cache (C:\REC\<name>, whose copy is .\FileCache\C\REC\<name>, or any name), the
// recordings written into the cache as the boards would and closed, their uploads taken or
// refused on the file connection, and a start through the night's clean-up of the file cache.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "testing/initialised_node.h"

namespace ruzd::testing {

class RecordingNodeTest : public InitialisedNodeTest {
protected:
    static constexpr int32_t kDXFCLO = 40;
    static constexpr int32_t kDXFOPE = 41;
    static constexpr int32_t kRECFCLO = 166;
    static constexpr int32_t kRECFOPE = 167;
    // The open flags of the runtime library: _O_BINARY with _O_CREAT (and _O_TRUNC) and
    // _O_RDWR; _O_BINARY alone for a read.
    static constexpr int32_t kCreateReadWriteBinary = 0x8102;
    static constexpr int32_t kTruncateReadWriteBinary = 0x8302;
    static constexpr int32_t kReadBinary = 0x8000;
    // The expected size and CRC-32 of a file whatever it holds.
    static constexpr uint32_t kAnyFile = 0xFFFFFFFF;

    void SetUp() override;

    // Starts the node and initialises it, the command ids counting from `firstId`; its outputs
    // in `outputs`, when given.
    void Start(int32_t firstId, const std::filesystem::path& outputs = {});

    std::filesystem::path Folder() const { return work_.path() / "node"; }
    // Where the recording C:\REC\<name> lies in the file cache, and where it is set aside.
    std::filesystem::path Recording(const std::string& name) const;
    std::filesystem::path SetAside(const std::string& name) const;
    std::filesystem::path Queue() const { return Folder() / "MoveFileQueue.txt"; }

    // Opens C:\REC\<name> under `vhandle` by `code` (RECFOPE, DXFOPE) with `flags`; the
    // ...As calls open the Windows path `windowsName` as it is spelt, of a file the central
    // server expects of `size` bytes and the CRC-32 `crc` (0: one the caller creates).
    void SendOpen(int32_t code, uint32_t vhandle, const std::string& name, int32_t flags);
    void SendOpenAs(int32_t code, uint32_t vhandle, const std::string& windowsName, int32_t flags,
                    uint32_t size = 0, uint32_t crc = 0);
    // The next open's answer (message 9): its virtual handle and the length, -1 for a
    // refusal; none when no answer came.
    std::optional<std::pair<uint32_t, int32_t>> NextOpenAnswer();
    // The next open's answer, which must be the one of `vhandle`: the length, -1 for a refusal;
    // none when no answer came.
    std::optional<int32_t> OpenAnswer(uint32_t vhandle);
    // SendOpen and the length its answer gives (-1 for a refusal); none when no answer came.
    std::optional<int32_t> Open(int32_t code, uint32_t vhandle, const std::string& name,
                                int32_t flags);
    std::optional<int32_t> OpenAs(int32_t code, uint32_t vhandle, const std::string& windowsName,
                                  int32_t flags);
    // The length of the cache's copy of `windowsName` as a play open (DXFOPE to read) under
    // `vhandle` finds it, whatever it holds; -1 when there is none (the file connection away,
    // none is fetched).
    std::optional<int32_t> OpenToPlay(uint32_t vhandle, const std::string& windowsName);
    // Closes the record file open under `vhandle` (RECFCLO); the voice file (DXFCLO).
    void Close(uint32_t vhandle);
    void CloseVoiceFile(uint32_t vhandle);
    // C:\REC\<name> opened for a recording under `vhandle` and `voice` written into it, as the
    // boards would; its close queues it.
    void OpenRecording(uint32_t vhandle, const std::string& name, const std::string& voice);
    // The same, and closed: its move is queued.
    void Record(uint32_t vhandle, const std::string& name, const std::string& voice);

    // The next upload, which must be the recording C:\REC\<name> with `voice` whole: taken
    // and stored.
    void TakeUpload(const std::string& name, const std::string& voice);
    // The next upload, which must be the file at `localPath` (".\FileCache\..."), its bytes
    // `voice`, stored by the central server as `target`: taken whole and stored.
    void TakeUploadAs(const std::string& localPath, const std::string& target,
                      const std::string& voice);
    // The next uploads, one for each recording C:\REC\<name> of `voices` (by name, in any
    // order), each taken whole and stored.
    void TakeUploads(const std::map<std::string, std::string>& voices);
    // Closes the central server's file connection, so that recordings wait in the queue; and
    // the central server's new connection, on which they are tried again.
    void DropFileConnection();
    void ConnectFiles();

    // Starts the node (its outputs in `outputs`, when given) in a time zone where the night's
    // clean-up comes a few seconds after its start, and waits until the clean-up ran; the
    // central server's session is not made.
    void StartThroughTheCleanUp(const std::filesystem::path& outputs = {});

    size_t CountInLog(const std::string& text) const;
};

// `size` bytes of a recording that no other recording of the test has: `seed` makes it.
std::string VoiceOf(uint32_t seed, size_t size);

// Whether `actual` holds the bytes of `voice`; said by their sizes and the first byte that
// differs, not by the bytes.
::testing::AssertionResult IsWhole(const std::optional<std::string>& actual,
                                   const std::string& voice);

}  // namespace ruzd::testing
