#pragma once

// An engine's images and containers, held in memory, answering the image and container commands of
// the Docker client as the engine does (checked against engines 20.10 and 26): a removal is never
// forced; by name it takes the name off and deletes the image with its last one unless a child image
// or a container keeps it, by id it deletes the image only while it has at most one tag and names of
// one repository: it checks for children and containers, takes the names off, then checks again for
// names, children and containers, and refuses with the names left off when one came meanwhile.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ScriptedRunner.hpp"

namespace tovra::test {

class SimulatedDockerEngine {
public:
    struct Image {
        /// "repository:tag" names.
        std::vector<std::string> tags;
        /// "repository@sha256:..." names.
        std::vector<std::string> digests;
        /// The image it was built from by the legacy builder: the engine keeps a base while it has a
        /// child.
        std::optional<std::string> parent;

        friend bool operator==(const Image&, const Image&) = default;
    };

    /// By full id ("sha256:...").
    std::map<std::string, Image> images;
    /// Container id (64 hexadecimal digits) → the id of its image.
    std::map<std::string, std::string> containers;
    /// Called before each command the engine answers, with the command's key ("image rm", ...) and
    /// arguments: what happens meanwhile.
    std::function<void(SimulatedDockerEngine& engine, const std::string& key,
                       const std::vector<std::string>& arguments)>
        meanwhile;
    /// Called in a removal by id after the engine took the image's names off and before its second
    /// check, with the image's id: what happens during the engine's own removal.
    std::function<void(SimulatedDockerEngine& engine, const std::string& id)> whileRemoving;

    /// Answers the image and container commands of `runner` from here on; the engine stays owned by
    /// the caller and must outlive the runner's use.
    void attach(ScriptedRunner& runner);

    /// Gives `name` (a tag) to the image `id`, taking it from any other image, as `docker tag` does.
    void tag(const std::string& id, const std::string& name);

private:
    [[nodiscard]] std::optional<CommandOutcome<CommandResult>> answer(
        const std::vector<std::string>& arguments);
    [[nodiscard]] std::optional<std::string> imageOf(const std::string& reference) const;
    [[nodiscard]] CommandResult inspect(const std::string& reference) const;
    [[nodiscard]] CommandResult remove(const std::vector<std::string>& references);
    void removeByName(const std::string& name, const std::string& id, CommandResult& result);
    void removeByID(const std::string& id, CommandResult& result);
    /// The engine's refusal to delete `id` by its id for its names (any at all, or with `oneReference`
    /// more than one tag or names of several repositories), a child or a container, if any.
    [[nodiscard]] std::optional<std::string> deletionRefusal(const std::string& id, bool oneReference) const;
    /// The engine's refusal to delete `id` for a child or a container, if any.
    [[nodiscard]] std::optional<std::string> conflict(const std::string& id) const;
    [[nodiscard]] std::optional<std::string> containerOf(const std::string& id) const;
    [[nodiscard]] bool hasChild(const std::string& id) const;
};

}  // namespace tovra::test
