/*
 * Plays a Docker engine's image and container commands for tests, from the in-memory `images` and
 * `containers`. `answer` picks a command by its key, takes the operands after "--", and passes
 * them to `inspect`, `remove` or `tag`. Removing by name untags, and deletes the image only once
 * it has no names, no child and no container. Removing by id drops every name between two refusal
 * checks, and `whileRemoving` may change the state in between. Errors use the engine's own
 * wording, with ids cut to twelve characters.
 */
#include "support/SimulatedDockerEngine.hpp"

#include <algorithm>
#include <set>

#include "TovraCore/adapters/DockerOutput.hpp"

namespace tovra::test {
namespace {

/// The twelve digits the engine's messages shorten an id to.
std::string shortID(const std::string& id) {
    // Drops a leading "sha256:" and keeps at most twelve characters: "sha256:abcdef0123456789"
    // gives "abcdef012345", and a shorter id stays whole.
    return id.substr(id.starts_with("sha256:") ? 7 : 0, 12);
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        // Quotes each name and puts a comma before all but the first: {"a","b"} gives ["a","b"],
        // and no names give [].
        list += (list.empty() ? "\"" : ",\"") + name + "\"";
    }
    return "[" + list + "]";
}

/// The engine's own test: all names of one repository and at most one tag. False without names.
bool isSingleReference(const SimulatedDockerEngine::Image& image) {
    // More than one tag, or no tag and no digest, fails before the repositories are counted.
    if (image.tags.size() > 1 || (image.tags.empty() && image.digests.empty())) {
        return false;
    }
    // A set, so several names of one repository count once; only one repository across tags and
    // digests passes.
    std::set<std::string_view> repositories;
    for (const auto* names : {&image.tags, &image.digests}) {
        for (const auto& name : *names) {
            repositories.insert(DockerImageReferences::repositoryOf(name));
        }
    }
    return repositories.size() == 1;
}

void fail(CommandResult& result, const std::string& message) {
    result.stderr += "Error response from daemon: " + message + "\n";
    result.exitStatus = 1;
}

}  // namespace

void SimulatedDockerEngine::attach(ScriptedRunner& runner) {
    // The runner keeps `this`, so the engine must stay alive while the runner can still respond.
    runner.respond = [this](const std::vector<std::string>& arguments) { return answer(arguments); };
}

void SimulatedDockerEngine::tag(const std::string& id, const std::string& name) {
    // A name belongs to one image at most, so it is taken off every image before it goes on this
    // one.
    for (auto& [other, image] : images) {
        std::erase(image.tags, name);
    }
    // Throws for an unknown id; `answer` checks for the id before it calls this.
    images.at(id).tags.push_back(name);
}

std::optional<CommandOutcome<CommandResult>> SimulatedDockerEngine::answer(
    const std::vector<std::string>& arguments) {
    const std::string key = ScriptedRunner::keyOf(arguments);
    // Any other command gets no answer from the engine.
    if (key != "image inspect" && key != "image rm" && key != "image tag" && key != "container ls" &&
        key != "container inspect") {
        return std::nullopt;
    }
    // Runs before the operands are read, so it can change the images or containers this command
    // sees.
    if (meanwhile) {
        meanwhile(*this, key, arguments);
    }
    // Only the arguments after "--" are operands. Without "--" there are none, and
    // `operands.at(0)` throws.
    const auto separator = std::find(arguments.begin(), arguments.end(), "--");
    const std::vector<std::string> operands(separator == arguments.end() ? arguments.end() : separator + 1,
                                            arguments.end());
    CommandResult result;
    if (key == "image inspect") {
        return inspect(operands.at(0));
    }
    if (key == "image rm") {
        return remove(operands);
    }
    if (key == "image tag") {
        if (!images.contains(operands.at(0))) {
            fail(result, "No such image: " + operands.at(0));
        } else {
            tag(operands.at(0), operands.at(1));
        }
        return result;
    }
    // Both container commands print one line per container: `ls` prints its name, `inspect` prints
    // its image in quotes.
    for (const auto& [container, image] : containers) {
        result.stdout += key == "container ls" ? container + "\n" : "\"" + image + "\"\n";
    }
    return result;
}

std::optional<std::string> SimulatedDockerEngine::imageOf(const std::string& reference) const {
    // A reference that is itself an id wins before any name is searched.
    if (images.contains(reference)) {
        return reference;
    }
    for (const auto& [id, image] : images) {
        // The first image in map order that holds the reference as a tag or a digest.
        if (std::ranges::count(image.tags, reference) + std::ranges::count(image.digests, reference) > 0) {
            return id;
        }
    }
    return std::nullopt;
}

CommandResult SimulatedDockerEngine::inspect(const std::string& reference) const {
    const auto id = imageOf(reference);
    if (!id) {
        return CommandResult{1, "", "Error: No such image: " + reference + "\n", false, false};
    }
    const Image& image = images.at(*id);
    return CommandResult{0,
                         R"({"Id":")" + *id + R"(","RepoTags":)" + quotedList(image.tags) +
                             R"(,"RepoDigests":)" + quotedList(image.digests) + "}\n",
                         "", false, false};
}

CommandResult SimulatedDockerEngine::remove(const std::vector<std::string>& references) {
    CommandResult result;
    for (const auto& reference : references) {
        const auto id = imageOf(reference);
        if (!id) {
            fail(result, "No such image: " + reference);
        } else if (*id == reference) {
            removeByID(*id, result);
        } else {
            removeByName(reference, *id, result);
        }
    }
    return result;
}

void SimulatedDockerEngine::removeByName(const std::string& name, const std::string& id,
                                         CommandResult& result) {
    Image& image = images.at(id);
    // The container blocks the untag only when this name is the image's single reference;
    // otherwise the name goes anyway.
    if (isSingleReference(image)) {
        if (const auto container = containerOf(id)) {
            fail(result, "conflict: unable to remove repository reference \"" + name +
                             "\" (must force) - container " + shortID(*container) +
                             " is using its referenced image " + shortID(id));
            return;
        }
    }
    std::erase(image.tags, name);
    std::erase(image.digests, name);
    result.stdout += "Untagged: " + name + "\n";
    // The digest names of a repository go with its last tag.
    const std::string_view repository = DockerImageReferences::repositoryOf(name);
    // Only a tag (no '@') whose repository has no other tag left takes the digests of that
    // repository with it.
    if (name.find('@') == std::string::npos && std::ranges::none_of(image.tags, [&](const std::string& tag) {
            return DockerImageReferences::repositoryOf(tag) == repository;
        })) {
        std::erase_if(image.digests, [&](const std::string& digest) {
            const bool same = DockerImageReferences::repositoryOf(digest) == repository;
            if (same) {
                result.stdout += "Untagged: " + digest + "\n";
            }
            return same;
        });
    }
    // With its last name the image goes, quietly kept while a child or a container needs it.
    if (image.tags.empty() && image.digests.empty() && !hasChild(id) && !containerOf(id)) {
        images.erase(id);
        result.stdout += "Deleted: " + id + "\n";
    }
}

void SimulatedDockerEngine::removeByID(const std::string& id, CommandResult& result) {
    // In the first check, an image whose names all belong to one repository with at most one tag
    // may lose them.
    if (const auto refusal = deletionRefusal(id, /*oneReference=*/true)) {
        fail(result, *refusal);
        return;
    }
    std::string untagged;
    // The untag lines are collected and printed only if the deletion goes through, but the names
    // are cleared before the second check.
    for (auto* names : {&images.at(id).tags, &images.at(id).digests}) {
        for (const auto& name : *names) {
            untagged += "Untagged: " + name + "\n";
        }
        names->clear();
    }
    if (whileRemoving) {
        whileRemoving(*this, id);
    }
    // The second check: its refusal is all the engine answers, and the names stay off.
    if (const auto refusal = deletionRefusal(id, /*oneReference=*/false)) {
        fail(result, *refusal);
        return;
    }
    images.erase(id);
    result.stdout += untagged + "Deleted: " + id + "\n";
}

std::optional<std::string> SimulatedDockerEngine::deletionRefusal(const std::string& id,
                                                                  bool oneReference) const {
    const Image& image = images.at(id);
    // In the second check the names are already cleared, so this fires only if `whileRemoving`
    // added names back.
    if ((!image.tags.empty() || !image.digests.empty()) && !(oneReference && isSingleReference(image))) {
        return "conflict: unable to delete " + shortID(id) +
               " (must be forced) - image is referenced in multiple repositories";
    }
    return conflict(id);
}

std::optional<std::string> SimulatedDockerEngine::conflict(const std::string& id) const {
    // The child check comes first: an image with both a child and a container reports the child.
    if (hasChild(id)) {
        return "conflict: unable to delete " + shortID(id) +
               " (cannot be forced) - image has dependent child images";
    }
    if (const auto container = containerOf(id)) {
        return "conflict: unable to delete " + shortID(id) +
               " (must be forced) - image is being used by stopped container " + shortID(*container);
    }
    return std::nullopt;
}

std::optional<std::string> SimulatedDockerEngine::containerOf(const std::string& id) const {
    for (const auto& [container, image] : containers) {
        if (image == id) {
            return container;
        }
    }
    return std::nullopt;
}

bool SimulatedDockerEngine::hasChild(const std::string& id) const {
    // A child is any image whose `parent` equals this id.
    return std::ranges::any_of(images, [&](const auto& entry) { return entry.second.parent == id; });
}

}  // namespace tovra::test
