/*
 * Writes a generated plan id into its definition file, and takes a plan out of the catalog
 * together with the watcher and debounce state kept under its id.
 */
#include "app/OpenPlan.h"

#include "app/FileWatcher.h"
#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "engine/JsonDocument.h"

bool PersistGeneratedPlanId(const CString& definitionPath, const CString& planId, CString& error) {
    const JsonDocumentPtr document = LoadJsonFile(definitionPath);
    if (!document || !document->is_object()) {
        error.Format(L"Failed to parse backup definition '%s'.", definitionPath.GetString());
        return false;
    }
    // An id already in the file wins, even over a different planId, and the file is not rewritten.
    // An empty planId is therefore an error only when the file has none.
    if (!JsonReadString(document.get(), "planId").IsEmpty()) return true;
    if (planId.IsEmpty()) {
        error = L"Could not create an id for the backup plan.";
        return false;
    }
    JsonNodeRef root;
    root.document = document;
    root.SetString("planId", planId);
    if (!root.SaveAtomic(definitionPath)) {
        error.Format(L"Failed to save backup definition '%s'.", definitionPath.GetString());
        return false;
    }
    return true;
}

bool CZelborinApp::RemovePlanFromCatalog(const CString& definitionPath) {
    if (definitionPath.IsEmpty()) return false;
    CString planId;
    // The id is looked up before the removal, because the entry that holds it is gone afterwards.
    for (const PlanCatalogEntry& entry : catalog.entries) {
        if (entry.definitionPath.CompareNoCase(definitionPath) == 0) {
            planId = entry.planId;
            break;
        }
    }
    if (!catalog.RemoveByDefinitionPath(definitionPath)) return false;
    if (!planId.IsEmpty()) {
        FileChangeWatcherRegistry::Instance().Stop(planId);
        debounce.RemovePlan(planId);
    }
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
    return true;
}
