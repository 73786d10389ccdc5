#pragma once
// The extended attributes of a file, its access ACL among them, given to the file that replaces it.

// Gives `to` the extended attributes of `from`, the access ACL (system.posix_acl_access) among
// them, and no others: an attribute that the new file took from its folder, such as an inherited
// default ACL, is removed. False when any of them cannot be given or taken.
bool CopyAttributes(int from, int to);
