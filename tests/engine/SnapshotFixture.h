// A plan over a private source folder with its repository beside it, and helpers to build
// the source tree and read what the engine wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/BackupPlan.h"
#include "engine/Manifest.h"
#include "engine/Paths.h"
#include "engine/SnapshotCreate.h"
#include "engine/SnapshotReader.h"
#include "tests/common/TestSupport.h"

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_name(name) {
        wchar_t buffer[1024];
        const DWORD got = GetEnvironmentVariableW(name, buffer, 1024);
        m_had = got > 0 && got < 1024;
        if (m_had) m_old = buffer;
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(m_name, m_had ? m_old.GetString() : nullptr); }

private:
    const wchar_t* m_name;
    CString m_old;
    bool m_had = false;
};

class SnapshotFixture : public ::testing::Test {
protected:
    TempFolder temp;
    CString source;
    CString repository;
    BackupPlan plan;

    void SetUp() override {
        source = temp / L"src";
        repository = temp / L"repo";
        MakeFolders(source);
        plan.Reset(repository + L"\\Plan.zbd.json", repository);
        plan.name = L"Plan";
        plan.planId = L"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
        plan.watchedRoots.push_back({L"root-01", L"Source", source, true});
        SaveDefinition();
    }

    void SaveDefinition() {
        CString error;
        ASSERT_TRUE(plan.SaveDefinition(plan.definitionPath, error)) << error.GetString();
    }

    CString Src(const wchar_t* relative) const { return source + L"\\" + relative; }
    void Write(const wchar_t* relative, const std::string& bytes) const { ASSERT_TRUE(WriteBytes(Src(relative), bytes)); }
    CString DataFolder() const { return GetRepositoryDataFolder(plan.repositoryFolder); }

    SnapshotCreateResult Snapshot(const wchar_t* label = L"", SnapshotOrigin origin = SnapshotOrigin::Manual) const {
        SnapshotCreateResult result;
        CString error;
        EXPECT_TRUE(plan.CreateSnapshot(label, origin, result, error)) << error.GetString();
        return result;
    }

    nlohmann::json Manifest(const CString& snapshotId) const {
        std::string bytes = ReadBytesOr(GetManifestPath(plan, snapshotId));
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
        return nlohmann::json::parse(bytes, nullptr, false);
    }

    // Wine ignores a rename that changes only letter case, so it goes through a third name.
    void RenameCase(const wchar_t* from, const wchar_t* to) const {
        ASSERT_TRUE(MoveFileW(Src(from), Src(L"rename.tmp~")));
        ASSERT_TRUE(MoveFileW(Src(L"rename.tmp~"), Src(to)));
    }

    std::vector<SnapshotSummary> List(int* skipped = nullptr) const {
        std::vector<SnapshotSummary> summaries;
        CString error;
        EXPECT_TRUE(ListSnapshots(plan, summaries, skipped, error)) << error.GetString();
        return summaries;
    }
};

// Keys of a JSON object in file order.
inline std::vector<std::string> KeysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// SHA-256 of "abc" and of empty input, the standard test vectors.
inline const wchar_t* kSha256Abc = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
inline const wchar_t* kSha256Empty = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
