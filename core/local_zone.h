#pragma once

// Run once at process start, before any thread exists. Without TZ in the environment the C
// library checks the system zone file again on every local-time conversion, which makes each
// one a file-system call; naming the same zone in TZ makes it read once. The zone is the same.
void pinLocalTimeZone();
