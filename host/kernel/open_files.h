// Open files, for the character-device table: made, opened and revoked there (the calls on their
// descriptors are host/file_table.h's).
#pragma once

struct file_operations;

namespace host {

struct open_file;

// A file on fops, which the caller has taken a reference on fops->owner for. It is known to
// withdraw from here on, so the caller creates it while the region it found fops in is still
// registered; file_open then runs the driver's open. mode is the file's f_mode.
open_file *file_create(const file_operations *fops, unsigned major, unsigned minor, unsigned mode);
// The lowest free descriptor for the file, or the driver's open result, or -ENXIO when a
// failed load revoked the file while its open ran. The file is let go of unless it got one.
int file_open(open_file *file);
// Revokes every file of the loaded module: waits until no call into a driver is under way (the
// module's device regions must be gone, so that none can start), releases the files and drops
// their module references; later calls on their descriptors give -ENODEV.
void files_withdraw_module();
// Closes every descriptor.
void files_reset();

} // namespace host
