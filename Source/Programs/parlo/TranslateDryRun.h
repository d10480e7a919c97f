#pragma once

// parlo translate --dry-run: the checks a run makes before it sends anything (native cultures,
// cultures, gather scripts), the packing into a temporary folder outside the project, and per target
// and culture the entries that would be sent with their words and characters (what providers bill),
// and the upload's size. Runs no commandlet, sends nothing and writes nothing into the project.
// Needs the host engine installed (with its file log off). Returns the exit status: 0, or 3 when a
// run would be refused or packing would fail.

namespace parlo::cli
{

int RunDryRun();

} // namespace parlo::cli
