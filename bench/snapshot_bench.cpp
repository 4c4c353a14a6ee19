// Benchmark driver for the snapshot pipeline: runs one engine operation and prints
// its time, measured inside the process so that Wine's start-up is not counted.
//
//   snapshot_bench init <definition> <repositoryFolder> <sourceFolder>
//   snapshot_bench snapshot <definition>
//   snapshot_bench check <definition>
//   snapshot_bench hash <file>
//
// Output: one line of "key=value" pairs.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "engine/BackupPlan.h"
#include "engine/Manifest.h"
#include "engine/Scanner.h"
#include "engine/SnapshotCreate.h"

namespace {

// The start value must come from the same counter. At 10,000,000 ticks a second, a difference of
// 5,000,000 gives 0.5.
double Seconds(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Peak working set of this process, in MB.
double PeakMegabytes() {
    // The size field must be filled in before the call. A failed query gives 0, which is printed
    // as peak_mb=0.0 and does not fail the run.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// Exit code 1 means that the operation failed; wrong usage returns 2.
int Fail(const CString& error) {
    fwprintf(stderr, L"snapshot_bench: %ls\n", error.GetString());
    return 1;
}

bool Load(const wchar_t* definition, BackupPlan& plan, CString& error) {
    return LoadBackupDefinition(definition, plan, error);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fwprintf(stderr, L"usage: snapshot_bench init|snapshot|check|hash ...\n");
        return 2;
    }
    const CString command = argv[1];
    CString error;

    // Five arguments are the program, the command and its three operands. With fewer, init falls
    // through to the unknown command message.
    if (command == L"init" && argc >= 5) {
        BackupPlan plan;
        // Reset comes first so that it cannot undo the name, id and root set after it.
        plan.Reset(argv[2], argv[3]);
        plan.name = L"Benchmark";
        plan.planId = NewPlanId();
        plan.watchedRoots.push_back({L"root-01", L"Tree", argv[4], true});
        if (!plan.SaveDefinition(argv[2], error)) return Fail(error);
        wprintf(L"ok=1\n");
        return 0;
    }

    if (command == L"snapshot") {
        BackupPlan plan;
        if (!Load(argv[2], plan, error)) return Fail(error);
        SnapshotCreateResult result;
        LARGE_INTEGER start;
        // The clock starts once the definition is loaded, so only the snapshot itself is timed.
        // The peak memory, by contrast, covers the whole process so far.
        QueryPerformanceCounter(&start);
        if (!plan.CreateSnapshot(L"", SnapshotOrigin::Cli, result, error)) return Fail(error);
        const double seconds = Seconds(start);
        wprintf(L"seconds=%.3f files=%d directories=%d stored=%d changed=%d created=%d skipped=%d peak_mb=%.1f\n",
                seconds, result.files, result.directories, result.storedObjects, result.changed,
                result.created ? 1 : 0, result.skipped, PeakMegabytes());
        return 0;
    }

    if (command == L"check") {
        BackupPlan plan;
        if (!Load(argv[2], plan, error)) return Fail(error);
        bool hasChanges = false;
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        if (!plan.CheckForChanges(hasChanges, error)) return Fail(error);
        wprintf(L"seconds=%.3f changes=%d\n", Seconds(start), hasChanges ? 1 : 0);
        return 0;
    }

    if (command == L"hash") {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(argv[2], GetFileExInfoStandard, &data)) return Fail(L"cannot read the file");
        // The high half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined. High 1 and low 0 give 4294967296 bytes.
        const double bytes = static_cast<double>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        CString hash;
        bool unavailable = false;
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        // The size was read before the clock started, so the time covers hashing alone. An
        // unavailable file gets a fixed message in place of the error text.
        if (!HashFileSha256(argv[2], hash, error, unavailable)) return Fail(unavailable ? CString(L"cannot open") : error);
        const double seconds = Seconds(start);
        // The rate counts a megabyte as 1,000,000 bytes: 500,000,000 bytes in 2 seconds print as
        // 250.0.
        wprintf(L"seconds=%.3f mbps=%.1f hash=%ls\n", seconds, bytes / 1e6 / seconds, hash.GetString());
        return 0;
    }

    fwprintf(stderr, L"snapshot_bench: unknown command\n");
    return 2;
}
