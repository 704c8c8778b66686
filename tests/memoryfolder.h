/*
 * An in-memory SaveFolder for the save's tests. Each MemoryFolder looks names up in a map of
 * shared nodes, while one MemoryDisk shared by every folder of a test hands out inode numbers,
 * counts calls and runs the test's onCall hook, which can fail a call with an errno or act in the
 * middle of it. Links and exchanges only rebind names to node pointers, so a node reached by two
 * names is the same file under both. Subfolders wrap a folder node's own map with the same disk,
 * so the hook, the counter and the inode numbering span the whole tree.
 */
#pragma once

// A folder held in memory for the save's tests: the calls of a SaveFolder on
// a map of names, each of which a test can make fail (with an errno) or use
// to act as another program would, at that very moment. Folders in it are
// folders of the same kind, sharing the test's hook and counters.

#include "savefolder.h"
#include "savenames.h"

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace testfiles {

using lxe::Error;
using lxe::ErrorCode;
using lxe::Result;
using lxe::files::Bytes;
using lxe::files::EntryKind;
using lxe::files::EntryState;
using lxe::files::FileIdentity;
using lxe::files::ListedName;
using lxe::files::OldFile;
using lxe::files::SaveFolder;
using lxe::files::Temporary;

// Declared ahead because a folder node holds a map of nodes.
struct MemoryNode;
using MemoryNames = std::map<std::string, std::shared_ptr<MemoryNode>>;

// A file, a link or a folder; hard links share the node.
struct MemoryNode {
    EntryKind kind = EntryKind::Regular;
    Bytes bytes;
    // The number identity() reports: unique per node, since it comes from nextInode, and shared by
    // every name linked to the node.
    std::uint64_t inode = 0;
    // Set only for folders; a MemoryFolder that subfolder() opens on this node works on this same
    // map.
    std::shared_ptr<MemoryNames> names; // a folder's
};

// What every folder of one test shares.
struct MemoryDisk {
    // Runs before each call that can fail or that another program could
    // race: the call's name and the name it acts on; an errno fails it.
    std::function<int(std::string_view call, const std::string& name)> onCall;
    // When false, exchange() returns ENOTSUP before the hook runs, so that call is neither counted
    // nor seen by the test.
    bool canExchange = true;
    std::uint64_t nextInode = 1;
    // Counts every call that reaches call(), whether or not onCall is set.
    int calls = 0;

    // Numbers nodes in order of making: on a fresh disk the first node gets inode 1, the next 2.
    std::shared_ptr<MemoryNode> file(Bytes bytes) {
        auto node = std::make_shared<MemoryNode>();
        node->bytes = std::move(bytes);
        node->inode = nextInode++;
        return node;
    }
    std::shared_ptr<MemoryNode> folder() {
        // Built through file() so that folders take an inode number too.
        auto node = file({});
        node->kind = EntryKind::Folder;
        node->names = std::make_shared<MemoryNames>();
        return node;
    }
    int call(std::string_view what, const std::string& name) {
        ++calls;
        return onCall ? onCall(what, name) : 0;
    }
};

class MemoryFolder final : public SaveFolder {
public:
    MemoryFolder(std::shared_ptr<MemoryDisk> disk, std::shared_ptr<MemoryNames> names)
        : disk_(std::move(disk))
        , names_(std::move(names)) {}

    std::vector<ListedName> list() override {
        std::vector<ListedName> listed;
        for (const auto& [name, node] : *names_) {
            // The second field is true only for regular files; the third is always true.
            listed.push_back({name, node->kind == EntryKind::Regular, true});
        }
        return listed;
    }

    // Runs no hook; a missing name gives a default EntryState.
    EntryState entry(const std::string& name) override {
        const auto node = find(name);
        return node ? EntryState{node->kind, identity(*node)} : EntryState{};
    }

    Result<Bytes> read(const std::string& name, std::size_t maxBytes) override {
        // The hook runs first, so an errno it returns wins over a missing file or a wrong kind.
        if (const int failed = disk_->call("read", name); failed != 0) {
            return failure(ErrorCode::CannotRead, failed);
        }
        const auto node = find(name);
        if (!node) {
            return failure(ErrorCode::CannotRead, ENOENT);
        }
        if (node->kind != EntryKind::Regular) {
            // A link gives ELOOP, a folder EISDIR; a file over maxBytes gives TooLarge with errno
            // 0.
            return failure(ErrorCode::CannotRead, node->kind == EntryKind::Link ? ELOOP : EISDIR);
        }
        if (node->bytes.size() > maxBytes) {
            return failure(ErrorCode::TooLarge, 0);
        }
        return node->bytes;
    }

    Result<std::unique_ptr<OldFile>> open(const std::string& name, std::size_t maxBytes,
                                          bool) override {
        if (const int failed = disk_->call("open", name); failed != 0) {
            return failure(ErrorCode::CannotRead, failed);
        }
        const auto node = find(name);
        if (!node) {
            return failure(ErrorCode::CannotRead, ENOENT);
        }
        // Only a link is refused here; a folder or an oversized file comes back with tooLarge set
        // and no bytes copied.
        if (node->kind == EntryKind::Link) {
            return failure(ErrorCode::ChangedOnDisk, 0);
        }
        auto old = std::make_unique<OldFile>();
        old->identity = identity(*node);
        old->tooLarge = node->kind != EntryKind::Regular || node->bytes.size() > maxBytes;
        if (!old->tooLarge) {
            old->bytes = node->bytes;
        }
        return old;
    }

    Result<void> refusals(const std::string&, const std::string&, const std::string&,
                          const OldFile&) override {
        return {};
    }
    void letGo(OldFile&) override {}

    Result<Temporary> makeTemporary(const std::string& beside, std::span<const char> bytes,
                                    const OldFile*) override {
        // The name is built from nextInode before the node is made, so its number is 100000 plus
        // the new node's inode: with nextInode at 7 the name ends in 100007 and the node gets
        // inode 7. If the hook fails, nextInode is left as it was.
        const std::string name =
            lxe::files::tempPrefix(beside) + std::to_string(100000 + disk_->nextInode);
        if (const int failed = disk_->call("makeTemporary", name); failed != 0) {
            return failure(ErrorCode::CannotWrite, failed);
        }
        auto node = disk_->file(Bytes(bytes.begin(), bytes.end()));
        (*names_)[name] = node;
        return Temporary{name, identity(*node)};
    }

    int rename(const std::string& from, const std::string& to) override {
        // The hook sees the target name, not the source.
        if (const int failed = disk_->call("rename", to); failed != 0) {
            return failed;
        }
        const auto node = find(from);
        if (!node) {
            return ENOENT;
        }
        if (const auto there = find(to); there && there->kind == EntryKind::Folder) {
            return EISDIR;
        }
        // Any non-folder already at `to` is replaced, its node dropped from this map.
        names_->erase(from);
        (*names_)[to] = node;
        return 0;
    }

    int renameNew(const std::string& from, const std::string& to) override {
        // The existence check comes before rename() runs the hook, so an EEXIST refusal is not
        // counted as a call.
        return find(to) ? EEXIST : rename(from, to);
    }

    // Swaps the two node pointers; the hook sees the second name.
    int exchange(const std::string& first, const std::string& second) override {
        if (!disk_->canExchange) {
            return ENOTSUP;
        }
        if (const int failed = disk_->call("exchange", second); failed != 0) {
            return failed;
        }
        const auto a = find(first);
        const auto b = find(second);
        if (!a || !b) {
            return ENOENT;
        }
        (*names_)[first] = b;
        (*names_)[second] = a;
        return 0;
    }

    int link(const std::string& existing, const std::string& second) override {
        // The hook sees the new name. Only regular files can be linked, and both names then share
        // one node, so later changes to it show under both.
        if (const int failed = disk_->call("link", second); failed != 0) {
            return failed;
        }
        const auto node = find(existing);
        if (!node || node->kind != EntryKind::Regular) {
            return node ? EPERM : ENOENT;
        }
        if (find(second)) {
            return EEXIST;
        }
        (*names_)[second] = node;
        return 0;
    }

    int remove(const std::string& name) override {
        if (const int failed = disk_->call("remove", name); failed != 0) {
            return failed;
        }
        const auto node = find(name);
        if (!node || node->kind == EntryKind::Folder) {
            return node ? EISDIR : ENOENT;
        }
        names_->erase(name);
        return 0;
    }

    // Compares identities without running the hook; remove() then runs it, and a failure there
    // makes this return false.
    bool removeIfStill(const std::string& name, const FileIdentity& still) override {
        const auto node = find(name);
        if (!node || identity(*node) != still) {
            return false;
        }
        return remove(name) == 0;
    }

    void makeRemovable(const std::string&, const FileIdentity&) override {}
    // Any errno the hook returns is ignored; the call only counts and lets the test act at that
    // moment.
    void sync() override { disk_->call("sync", {}); }

    Result<Subfolder> subfolder(const std::string& name, bool make) override {
        if (const int failed = disk_->call("subfolder", name); failed != 0) {
            return failure(ErrorCode::CannotKeepVersion, failed);
        }
        bool made = false;
        auto node = find(name);
        // A folder is made only when the name is missing; `made` tells the caller whether this
        // call made it.
        if (!node && make) {
            node = disk_->folder();
            (*names_)[name] = node;
            made = true;
        }
        if (!node) {
            return failure(ErrorCode::CannotKeepVersion, ENOENT);
        }
        // An existing file gives ENOTDIR, a link ELOOP.
        if (node->kind != EntryKind::Folder) {
            return failure(ErrorCode::CannotKeepVersion,
                           node->kind == EntryKind::Link ? ELOOP : ENOTDIR);
        }
        return Subfolder{std::make_unique<MemoryFolder>(disk_, node->names), made};
    }

    // Runs no hook; a non-folder and a non-empty folder both give ENOTEMPTY.
    int removeSubfolder(const std::string& name) override {
        const auto node = find(name);
        if (!node || node->kind != EntryKind::Folder || !node->names->empty()) {
            return node ? ENOTEMPTY : ENOENT;
        }
        names_->erase(name);
        return 0;
    }

private:
    // The device part is always 1, so two identities are equal exactly when their nodes' inodes
    // are.
    static FileIdentity identity(const MemoryNode& node) { return {1, node.inode}; }
    static Error failure(ErrorCode code, int errnoValue) {
        Error error;
        error.code = code;
        error.systemError = errnoValue;
        return error;
    }
    std::shared_ptr<MemoryNode> find(const std::string& name) const {
        const auto found = names_->find(name);
        return found == names_->end() ? nullptr : found->second;
    }

    std::shared_ptr<MemoryDisk> disk_;
    std::shared_ptr<MemoryNames> names_;
};

} // namespace testfiles
