// Helpers of opening and cataloging a plan.
#pragma once

#include "framework/FwString.h"

// A definition without "planId" gets a new id each time it is loaded. Writes planId (the id
// its load generated) into the file, keeping every other member, so that the document, the
// catalog entry and every later load share one id. True when the file already had an id or
// now has this one; a failed write leaves the file as it was.
bool PersistGeneratedPlanId(const CString& definitionPath, const CString& planId, CString& error);
