#pragma once

#include "core/ByteBuffer.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/EventSource.h"
#include "core/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

class ProfileWriter;
class User;

// The owner of the player profiles: the list, the selected player, the profile file "users.xml" in
// the per-user data folder, and every data source whose key begins with "@". The selected player's
// five settings are kept equal to the sources "@settings.<key>": a change of either side reaches the
// other and the file.
class UserManager : public EventSource {
public:
    // Posted (queued) on every change of the selected player; the source is the manager.
    class SelectedUserChangedEvent : public Event {
    public:
        explicit SelectedUserChangedEvent(UserManager* manager) : Event(manager) {}
        ~SelectedUserChangedEvent() override;
    };

    // Posted (queued) when saving stops working: the first save that fails after one that worked, or
    // after the start. Progress made from then on is not on disk; every later save tries again, and
    // only a failure after another working save is posted again. The source is the manager.
    class SaveFailedEvent : public Event {
    public:
        SaveFailedEvent(UserManager* manager, std::string reason)
            : Event(manager), reason(std::move(reason)) {}
        ~SaveFailedEvent() override;

        // What went wrong, in words (the system's: "No space left on device", "Permission denied").
        std::string reason;
    };

    // Posted (queued) when a save reaches the disk after one that failed: what was told of the failure
    // is no longer so. The source is the manager.
    class SaveWorksAgainEvent : public Event {
    public:
        explicit SaveWorksAgainEvent(UserManager* manager) : Event(manager) {}
        ~SaveWorksAgainEvent() override;
    };

    // What the profile file held that this run could not read as players, for the player to be told:
    // otherwise a game that opens without them looks as if every player had been deleted.
    struct ReadTrouble {
        // Nothing in the file could be read as players: the game starts without any.
        bool noPlayersRead = false;
        // Entries that are no players were left out; the other players were read.
        bool playersLeftOut = false;
        // The file name of the copy that holds the file's bytes ("users.xml.bad", "users.xml.bad.1"),
        // empty when none was kept.
        std::string keptAs;
        // Why the file is never saved over in this run (nothing is saved then), empty when it is.
        std::string notSaved;
    };

    // The process-wide manager, made (and the profile file read) on first use; never destroyed.
    static UserManager* instance();

    // Reads the profile file and becomes the process-wide manager. Tests make their own managers;
    // the game only ever has the one that instance() makes.
    UserManager();
    // Only tests destroy a manager; the one it replaced is the process-wide one again, so that a
    // test leaves the process as it found it.
    ~UserManager() override;

    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // True once the profile data has been read and parsed.
    bool isLoaded() const { return loaded; }
    // For tests only, of what waits for the players: makes the manager read as still reading the
    // profile data (false) or done (true). The game never calls it: the constructor reads the data whole.
    void setLoadedForTesting(bool value) { loaded = value; }
    // In file order, then in order of addition. The game's player menu reads it.
    const std::vector<User*>& getUsers() const { return users; }
    User* getSelectedUser() const { return selected; }
    // Adds a new profile and selects it. Names are not checked here (the player menu refuses one that
    // is taken); a file read with a repeated name has it numbered.
    void addUser(const std::string& name);
    // Selects one of the profiles of `users`.
    void selectUser(User* user);
    // Removes the selected profile (not the last one) and selects the first remaining one. The
    // profile object stays valid.
    void deleteSelectedUser();
    // Called with every profile that addUser makes; the game hands out starting resources there.
    void setUserAddedCallback(std::function<void(User*)> callback);
    // Process-wide replacements of the profile file's storage; an empty function clears one. Saves
    // held for the frames reach the save hook on the profile writer's thread.
    static void setStorageHooks(std::function<ByteBuffer()> load,
                                std::function<void(const ByteBuffer&)> save);

    // Writes the profile file when a player is selected; while saves are held for the frame, only
    // marks the file to be written at the frame's end.
    void save();
    // From the first frame on, the application holds saves: however many are asked for between the
    // end of one frame and the end of the next (a change of player asks for five), the file is
    // written once, by writePendingSave at the frame's end, and on the profile writer's thread, so
    // that the disk never holds a frame. Before that a save writes at once.
    void holdSaves() { savesHeld = true; }
    bool isSavePending() const { return savePending; }
    // Hands the file to the writer if a save was asked for since the last write, and reports how the
    // writer's last writes ended (a failure is posted as SaveFailedEvent).
    void writePendingSave();
    // Waits until the writer has put on the disk everything handed to it, and reports how that ended.
    void waitForWrites();
    // The process-wide manager when one was made, else null; makes none.
    static UserManager* existing();
    // The process's last save: called when the run loop ends, and by the at-exit handler after it.
    // The first call writes the file whether or not a save is pending, unless the file holds the
    // same document already (written or read by this run: a copy that changed nothing writes
    // nothing); a later one only when a save was asked for since, so that quitting writes the file
    // once. It waits for the writer's thread first, and ends it after. Does nothing when no manager
    // was made.
    static void saveAtExit();

    // What the keys of the resource sources begin with; the resource's name follows.
    static constexpr const char* kResourcesPrefix = "@resources.";

    // The source of that key, made on first use; "@settings.<one of the five>" starts with its
    // default, a resource's source with the selected player's amount (0 when the player stores
    // none). Never null; the address stays the same.
    DataSource* getDataSource(const std::string& key);
    // Calls `visit` with the resource's name (the key less kResourcesPrefix) and the source, for every
    // resource source made so far.
    void forEachResourceSource(const std::function<void(const std::string&, DataSource&)>& visit);
    // Binds the selected player's five settings to their "@settings." sources.
    void syncOptions();
    // Publishes the "@users." sources.
    void syncUserSources();
    // Reads the profile bytes (the load hook, or the file) and builds the profiles from them.
    void load();
    // Builds the profiles from a profile document.
    void parseUsers(const ByteBuffer& bytes);
    // Writes the whole profile document; requires a selected player.
    void writeUsers();
    // Why the last save did not reach the disk; empty once one does (and before the first).
    const std::string& saveFailure() const { return lastSaveFailure; }
    // What the reading of the profile file could not read; all empty when it read the whole file (or
    // there was none).
    const ReadTrouble& readTrouble() const { return trouble; }
    // The file's path, fixed when the manager is made.
    std::string usersFilePath() const { return filePath; }
    // The profile document of the current players, as writeUsers stores it.
    ByteBuffer profileDocument() const;
    // The same text, built into text (emptied first; its capacity is kept for the next save).
    void buildProfileDocument(std::string& text) const;

private:
    void select(User* user);
    // Stores a changed setting in the selected player and saves; a value that cannot be a setting
    // sends the source back to the stored one instead.
    void settingChanged(const std::string& key, DataSource* source);
    // A setting's value as the player may keep it, or NIL when it cannot be one (wrong kind, a volume
    // that is not a finite number). Volumes are clamped to 0..1.
    Value acceptedSetting(const std::string& key, const Value& value) const;
    // Whether a parsed document can be read as profiles at all: a dictionary holding the list "users".
    bool isProfileDocument(const Value& document, std::string& problem) const;
    // Keeps the bytes of a damaged file beside it; saving is stopped when that fails. The outcome says
    // in the log what the game does about it.
    void keepDamagedFile(const ByteBuffer& bytes, const std::string& problem, const char* outcome);
    // Gives names read from the file the form the player menu accepts, then renames repeated ones.
    void mendNames();
    // The achievements of the newly selected player are read again (their caches belong to the last one).
    void resyncAchievements();
    // Gives each player whose name an earlier player has a number after it, so that no two are alike.
    void renameRepeatedNames();
    // Records how a save ended; the first failure after a working save is posted.
    void saveEnded(const std::string& failure);
    // Passes on how the writer's writes ended since the last look.
    void takeWriterOutcome();

    bool loaded = false;
    std::vector<User*> users;
    User* selected = nullptr;
    std::map<std::string, DataSource> sources;
    std::map<std::string, Value> settingsDefaults;
    std::function<void(User*)> userAddedCallback;
    std::string filePath;
    bool savesHeld = false;
    bool savePending = false;
    // The process's last save has been made (it stays so: the process is ending). From then on a save
    // is written at once on the calling thread, a failure is told to nobody, and the at-exit handler
    // writes only what was asked for since.
    bool lastSaveMade = false;
    // The last document written, kept so that its storage serves the next one.
    std::string documentText;
    ReadTrouble trouble;
    std::string lastSaveFailure;
    // Profiles removed from `users` stay alive here, so that pointers to them stay valid.
    std::vector<std::unique_ptr<User>> profiles;
    std::map<std::string, RegistrationId> settingsRegistrations;
    // The process-wide manager this one replaced, if any.
    UserManager* replaced = nullptr;
    // Last, so that it goes first: its thread writes what is still waiting before the rest goes.
    std::unique_ptr<ProfileWriter> writer;
};

} // namespace tarn
