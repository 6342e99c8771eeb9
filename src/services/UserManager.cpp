// The player profiles and their file. Sections: the process-wide state; making the manager; players;
// settings and the "@" sources; reading the file; writing the file.
#include "services/UserManager.h"

#include "core/HostInfo.h"
#include "core/Log.h"
#include "services/Achievements.h"
#include "services/ProfileWriter.h"
#include "services/User.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>

namespace tarn {

// ---- The process-wide state -------------------------------------------------------------------------

namespace {

// A plain pointer, so that the at-exit save finds it whatever static destruction has done by then.
UserManager* current = nullptr;

// Made on first use and never destroyed, for the same reason.
std::function<ByteBuffer()>& loadHook() {
    static auto* hook = new std::function<ByteBuffer()>();
    return *hook;
}

std::function<void(const ByteBuffer&)>& saveHook() {
    static auto* hook = new std::function<void(const ByteBuffer&)>();
    return *hook;
}

const char* const kSettingsPrefix = "@settings.";
const size_t kSettingsPrefixLength = 10;

const char* const kDocumentHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                    "<plist version=\"1.0\">\n";
const char* const kDocumentEnd = "</plist>";
// The name of a stored player whose name is nothing but white space.
const char* const kUnnamedPlayer = "Player";
// Copies of damaged profile files kept beside it: users.xml.bad, then users.xml.bad.1 and on.
const int kMostKeptCopies = 1000;

// The kinds the player services rely on when they read a profile's keys: a container of that kind
// whose elements are of one of the element kinds (NIL for a plain value of the container kind).
struct KindRule {
    const char* key;
    Value::Kind kind;
    Value::Kind elementKind;
    Value::Kind otherElementKind;
};

const KindRule kProfileRules[] = {
    {"name", Value::STRING, Value::NIL, Value::NIL},
    {"resourceAmounts", Value::DICT, Value::INTEGER, Value::INTEGER},
    {"lifeManagerStart", Value::INTEGER, Value::NIL, Value::NIL},
    {"lifeManagerUnlimitedDue", Value::INTEGER, Value::NIL, Value::NIL},
    {"achievementCompletions", Value::DICT, Value::REAL, Value::INTEGER},
    {"achievementCounts", Value::DICT, Value::INTEGER, Value::INTEGER},
    {"achievementRewards", Value::ARRAY, Value::STRING, Value::STRING},
    {"leaderboards", Value::DICT, Value::INTEGER, Value::INTEGER},
    {"levelResults", Value::DICT, Value::INTEGER, Value::INTEGER},
};

// The whole number a stored fraction stands for: its fraction dropped, held to the 64-bit range. NIL
// for anything that is not a number.
Value wholeNumber(const Value& value) {
    if (value.getKind() != Value::REAL || std::isnan(value.asDouble())) {
        return Value();
    }
    const double number = std::trunc(value.asDouble());
    // 2^63: the first double beyond the range.
    constexpr double kBeyond = 9223372036854775808.0;
    if (number >= kBeyond) {
        return Value(std::numeric_limits<long long>::max());
    }
    if (number < -kBeyond) {
        return Value(std::numeric_limits<long long>::min());
    }
    return Value(static_cast<long long>(number));
}

// An element as the rule can keep it: itself, a fraction's whole number where whole numbers are kept,
// else NIL (dropped, read as missing).
Value keptElement(const KindRule& rule, const Value& element) {
    if (element.getKind() == rule.elementKind || element.getKind() == rule.otherElementKind) {
        return element;
    }
    return rule.elementKind == Value::INTEGER || rule.otherElementKind == Value::INTEGER
               ? wholeNumber(element)
               : Value();
}

std::string readAs(const Value& kept) {
    return kept.isNil() ? std::string("missing") : kept.toString();
}

// Reads one stored player's values of the wrong kind as the player services would read them missing,
// or a fraction as its whole number, each with a log line; everything else stays as it was.
void mendProfile(Value& profile, const std::string& who) {
    for (const KindRule& rule : kProfileRules) {
        Value& value = profile.get(rule.key);
        if (value.isNil()) {
            continue;
        }
        const std::string where = who + ": \"" + rule.key + "\"";
        if (value.getKind() != rule.kind) {
            Value kept;
            if (rule.kind == Value::INTEGER) {
                kept = wholeNumber(value);
            } else if (rule.kind == Value::STRING &&
                       (value.getKind() == Value::INTEGER || value.getKind() == Value::REAL)) {
                kept = Value(value.toString());
            }
            log("Profiles: %s is %s, not %s; read as %s", where.c_str(), value.kindName().c_str(),
                Value(rule.kind).kindName().c_str(), readAs(kept).c_str());
            if (kept.isNil()) {
                profile.erase(rule.key);
            } else {
                profile.set(kept, rule.key);
            }
            continue;
        }
        if (rule.elementKind == Value::NIL) {
            continue;
        }
        if (rule.kind == Value::ARRAY) {
            Value kept(Value::ARRAY);
            for (size_t i = 0; i < value.size(); ++i) {
                const Value element = keptElement(rule, value.at(i));
                if (element.isNil()) {
                    log("Profiles: %s holds %s; left out", where.c_str(), value.at(i).kindName().c_str());
                } else {
                    kept.push(element);
                }
            }
            if (kept.size() != value.size()) {
                profile.set(kept, rule.key);
            }
            continue;
        }
        for (const std::string& key : value.keys()) {
            const Value& element = value.get(key);
            if (element.getKind() == rule.elementKind || element.getKind() == rule.otherElementKind) {
                continue;
            }
            const Value kept = keptElement(rule, element);
            log("Profiles: %s holds %s under \"%s\"; read as %s", where.c_str(), element.kindName().c_str(),
                key.c_str(), readAs(kept).c_str());
            if (kept.isNil()) {
                value.erase(key);
            } else {
                value.set(kept, key);
            }
        }
    }
}

// The text without the white space around it.
std::string withoutSurroundingSpace(const std::string& text) {
    const char* const space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Whether the file at path holds exactly these bytes.
bool holdsTheBytes(const std::string& path, const ByteBuffer& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) != bytes.size || error) {
        return false;
    }
    ByteBuffer::ReadStatus status = ByteBuffer::ReadStatus::Read;
    const ByteBuffer kept(path, status);
    return status == ByteBuffer::ReadStatus::Read && kept.size == bytes.size &&
           (bytes.size == 0 || std::memcmp(kept.data, bytes.data, bytes.size) == 0);
}

} // namespace

UserManager::SelectedUserChangedEvent::~SelectedUserChangedEvent() = default;
UserManager::SaveFailedEvent::~SaveFailedEvent() = default;
UserManager::SaveWorksAgainEvent::~SaveWorksAgainEvent() = default;

// ---- Making the manager ------------------------------------------------------------------------------

UserManager* UserManager::instance() {
    if (!current) {
        new UserManager();
    }
    return current;
}

UserManager::UserManager() {
    // Code that runs while the file is read (the selected player's onSelected) reaches this manager.
    replaced = current;
    current = this;
    settingsDefaults.emplace("fullscreen", Value(true));
    settingsDefaults.emplace("music_volume", Value(1.0));
    settingsDefaults.emplace("sound_volume", Value(1.0));
    settingsDefaults.emplace("mute_sound", Value(false));
    settingsDefaults.emplace("mute_music", Value(false));
    // Fixed now: at exit the application and the platform's statics may already be gone.
    filePath = HostInfo::instance().dataFolderPath() + "/users.xml";
    writer = std::make_unique<ProfileWriter>([path = filePath](const std::string& document) {
        if (saveHook()) {
            saveHook()(ByteBuffer(document.data(), document.size()));
            return std::string();
        }
        // A failure is logged by the file writer and leaves the file as it was; the players stay in
        // memory and the next save tries again.
        std::string failure;
        if (ByteBuffer::writeFile(path.c_str(), document.data(), document.size(), &failure)) {
            return std::string();
        }
        return failure.empty() ? std::string("unknown error") : failure;
    });
    load();
    static const bool registered = [] {
        std::atexit([] { UserManager::saveAtExit(); });
        return true;
    }();
    (void)registered;
}

UserManager::~UserManager() {
    // Out of the chain of replaced managers, wherever it stands in it.
    if (current == this) {
        current = replaced;
    }
    for (UserManager* later = current; later; later = later->replaced) {
        if (later->replaced == this) {
            later->replaced = replaced;
        }
    }
}

void UserManager::setStorageHooks(std::function<ByteBuffer()> load,
                                  std::function<void(const ByteBuffer&)> save) {
    // The writers' threads call the save hook: none may be in it while it changes.
    for (UserManager* manager = current; manager; manager = manager->replaced) {
        manager->writer->flush();
    }
    loadHook() = std::move(load);
    saveHook() = std::move(save);
}

void UserManager::setUserAddedCallback(std::function<void(User*)> callback) {
    userAddedCallback = std::move(callback);
}

// ---- Players -----------------------------------------------------------------------------------------

void UserManager::addUser(const std::string& name) {
    profiles.push_back(std::make_unique<User>(name));
    User* user = profiles.back().get();
    users.push_back(user);
    selected = user;
    user->onSelected();
    if (userAddedCallback) {
        userAddedCallback(user);
    }
    syncUserSources();
    resyncAchievements();
    EventManager::instance().post(new SelectedUserChangedEvent(this));
}

void UserManager::selectUser(User* user) {
    if (user == selected) {
        return;
    }
    select(user);
}

void UserManager::select(User* user) {
    selected = user;
    user->onSelected();
    syncUserSources();
    resyncAchievements();
    EventManager::instance().post(new SelectedUserChangedEvent(this));
}

void UserManager::deleteSelectedUser() {
    if (users.size() < 2) {
        return;
    }
    auto found = std::find(users.begin(), users.end(), selected);
    if (found == users.end()) {
        return;
    }
    users.erase(found);
    select(users.front());
}

void UserManager::resyncAchievements() {
    Achievements::instance()->resync();
}

// ---- Settings and the "@" sources --------------------------------------------------------------------

DataSource* UserManager::getDataSource(const std::string& key) {
    auto found = sources.find(key);
    if (found != sources.end()) {
        return &found->second;
    }
    DataSource& source = sources.try_emplace(key).first->second;
    if (key.compare(0, kSettingsPrefixLength, kSettingsPrefix) == 0) {
        auto fallback = settingsDefaults.find(key.substr(kSettingsPrefixLength));
        if (fallback != settingsDefaults.end()) {
            source.setValue(fallback->second);
        }
    } else if (selected != nullptr && key.rfind(kResourcesPrefix, 0) == 0) {
        // A counter publishes a resource only once something asks for it: a widget that shows one the
        // player never stored would otherwise show nothing at all.
        source.setValue(Value(static_cast<long long>(
            selected->getResourceAmount(key.substr(std::char_traits<char>::length(kResourcesPrefix))))));
    }
    return &source;
}

void UserManager::forEachResourceSource(const std::function<void(const std::string&, DataSource&)>& visit) {
    const size_t prefixLength = std::char_traits<char>::length(kResourcesPrefix);
    for (auto& [key, source] : sources) {
        if (key.compare(0, prefixLength, kResourcesPrefix) == 0) {
            visit(key.substr(prefixLength), source);
        }
    }
}

Value UserManager::acceptedSetting(const std::string& key, const Value& value) const {
    const Value& fallback = settingsDefaults.at(key);
    if (fallback.getKind() == Value::REAL) {
        if (value.getKind() != Value::REAL && value.getKind() != Value::INTEGER) {
            return Value();
        }
        double volume = value.asDouble();
        if (!std::isfinite(volume)) {
            return Value();
        }
        return Value(std::min(1.0, std::max(0.0, volume)));
    }
    return value.getKind() == fallback.getKind() ? value : Value();
}

void UserManager::syncOptions() {
    if (!selected) {
        return;
    }
    EventManager& events = EventManager::instance();
    for (const auto& [key, fallback] : settingsDefaults) {
        const Value& stored = selected->getValue(key);
        Value setting = acceptedSetting(key, stored);
        if (setting.isNil()) {
            if (stored.notNil()) {
                log("Player \"%s\": setting \"%s\" (%s %s) unusable; the default is used",
                    selected->name.c_str(), key.c_str(), stored.kindName().c_str(),
                    stored.toString().c_str());
            }
            setting = fallback;
        }
        if (stored.getKind() != setting.getKind() || stored != setting) {
            selected->setValue(setting, key);
        }
        DataSource* source = getDataSource(kSettingsPrefix + key);
        source->setValue(setting);
        RegistrationId& registration = settingsRegistrations[key];
        if (!events.isRegistered(registration)) {
            registration =
                events.addCallback(source, typeid(DataSource::ChangedEvent), [this, key = key](Event* event) {
                    if (auto* changed = dynamic_cast<DataSource*>(event->source)) {
                        settingChanged(key, changed);
                    }
                });
        }
    }
}

void UserManager::settingChanged(const std::string& key, DataSource* source) {
    if (!selected) {
        return;
    }
    Value accepted = acceptedSetting(key, source->value);
    if (accepted.isNil() || accepted.getKind() != source->value.getKind() || accepted != source->value) {
        // The source goes back to what may be kept; its change event brings that here once more, and
        // that value is accepted as it is, so this never repeats.
        if (accepted.isNil()) {
            log("Setting \"%s\": %s %s refused", key.c_str(), source->value.kindName().c_str(),
                source->value.toString().c_str());
            accepted = acceptedSetting(key, selected->getValue(key));
            if (accepted.isNil()) {
                accepted = settingsDefaults.at(key);
            }
        }
        source->setValue(accepted);
        return;
    }
    selected->setValue(accepted, key);
    save();
}

void UserManager::syncUserSources() {
    size_t count = users.size();
    getDataSource("@users.not_empty")->setValue(Value(count != 0));
    getDataSource("@users.empty")->setValue(Value(count == 0));
    getDataSource("@users.one_or_zero")->setValue(Value(count < 2));
    getDataSource("@users.more_then_one")->setValue(Value(count >= 2));
    getDataSource("@users.selected_user_name")->setValue(Value(selected ? selected->name : std::string()));
}

// ---- Reading the file --------------------------------------------------------------------------------

void UserManager::load() {
    if (loadHook()) {
        parseUsers(loadHook()());
        return;
    }
    // A save killed halfway leaves its new file beside the profile file; nothing else would remove it.
    ByteBuffer::removeStaleTemporaries(filePath);
    ByteBuffer::ReadStatus status = ByteBuffer::ReadStatus::Read;
    ByteBuffer bytes(filePath, status);
    if (status == ByteBuffer::ReadStatus::Unreadable) {
        // The players may still be in there: a transient error must not cost them at the next save.
        log("Profiles: %s could not be read; starting without players, the file is not saved over in this "
            "run",
            filePath.c_str());
        trouble.noPlayersRead = true;
        trouble.notSaved = "the profile file could not be read";
    }
    parseUsers(bytes);
    // A copy of the game that changes nothing writes nothing, not even at exit: another copy may
    // have saved its progress over the file meanwhile.
    if (selected && trouble.notSaved.empty() && bytes.size != 0) {
        buildProfileDocument(documentText);
        if (documentText.size() == bytes.size &&
            std::memcmp(documentText.data(), bytes.data, bytes.size) == 0) {
            writer->assumeWritten(documentText);
        }
    }
}

bool UserManager::isProfileDocument(const Value& document, std::string& problem) const {
    if (document.getKind() != Value::DICT) {
        problem = "the root is " + document.kindName() + ", not DICT";
        return false;
    }
    // Every file the game writes holds the list: without it (its key changed by hand or by one damaged
    // byte) the players are in there all the same, where the reading cannot find them.
    const Value& stored = document.get("users");
    if (stored.isNil()) {
        problem = "no \"users\" list";
        return false;
    }
    if (stored.getKind() != Value::ARRAY) {
        problem = "\"users\" is " + stored.kindName() + ", not ARRAY";
        return false;
    }
    return true;
}

void UserManager::keepDamagedFile(const ByteBuffer& bytes, const std::string& problem, const char* outcome) {
    if (loadHook()) {
        log("Profiles: damaged profile data (%s); %s", problem.c_str(), outcome);
        return;
    }
    // An earlier damaged file's copy may be the only place its players are: it is never written over.
    // The same damaged file met again (it stays in place until a player is saved over it) is kept
    // once: a copy of the same bytes already there is all it needs.
    std::string backup = filePath + ".bad";
    for (int number = 1;
         std::filesystem::symlink_status(backup).type() != std::filesystem::file_type::not_found; ++number) {
        if (holdsTheBytes(backup, bytes)) {
            log("Profiles: %s is damaged (%s); kept as %s already, %s", filePath.c_str(), problem.c_str(),
                backup.c_str(), outcome);
            trouble.keptAs = std::filesystem::path(backup).filename().string();
            return;
        }
        if (number > kMostKeptCopies) {
            break;
        }
        backup = filePath + ".bad." + std::to_string(number);
    }
    const bool free = std::filesystem::symlink_status(backup).type() == std::filesystem::file_type::not_found;
    if (free && bytes.writeFile(backup)) {
        log("Profiles: %s is damaged (%s); kept as %s, %s", filePath.c_str(), problem.c_str(), backup.c_str(),
            outcome);
        trouble.keptAs = std::filesystem::path(backup).filename().string();
        return;
    }
    // Without the copy the file is the only place its players are: leave it alone.
    trouble.notSaved = "the damaged profile file could not be kept aside";
    log("Profiles: %s is damaged (%s) and could not be kept as %s; %s, the file is not saved over in this "
        "run",
        filePath.c_str(), problem.c_str(), backup.c_str(), outcome);
}

void UserManager::parseUsers(const ByteBuffer& bytes) {
    const char* const withoutPlayers = "starting without players";
    Value document = Value::fromPlistText(bytes);
    if (document.isNil()) {
        if (bytes.size != 0) {
            trouble.noPlayersRead = true;
            keepDamagedFile(bytes, "not a property list", withoutPlayers);
        }
        loaded = true;
        return;
    }
    // Only a file that cannot be read as profiles at all is set aside; a value of the wrong kind in one
    // player is read as its default and costs nobody anything else.
    std::string problem;
    if (!isProfileDocument(document, problem)) {
        trouble.noPlayersRead = true;
        keepDamagedFile(bytes, problem, withoutPlayers);
        syncUserSources();
        loaded = true;
        return;
    }
    const Value& storedName = document.get("selected_user_name");
    if (storedName.notNil() && storedName.getKind() != Value::STRING) {
        log("Profiles: \"selected_user_name\" is %s, not STRING; no player is selected",
            storedName.kindName().c_str());
    }
    const std::string selectedName =
        storedName.getKind() == Value::STRING ? storedName.toString() : std::string();
    Value& stored = document.get("users");
    std::string notPlayers;
    for (size_t i = 0; i < stored.size(); ++i) {
        Value& profile = stored.at(i);
        const std::string who = "player " + std::to_string(i + 1);
        if (profile.getKind() != Value::DICT) {
            // Not a player: nothing of it can be shown or played. Its bytes stay in the copy kept aside.
            notPlayers += (notPlayers.empty() ? "" : ", ") + who + " is " + profile.kindName() + ", not DICT";
            continue;
        }
        mendProfile(profile, profile.get("name").getKind() == Value::STRING
                                 ? who + " \"" + profile.get("name").toString() + "\""
                                 : who);
        profiles.push_back(std::make_unique<User>(profile));
        User* user = profiles.back().get();
        users.push_back(user);
        if (user->name == selectedName && storedName.getKind() == Value::STRING) {
            selected = user;
            user->onSelected();
            EventManager::instance().post(new SelectedUserChangedEvent(this));
        }
    }
    if (users.empty()) {
        // No save leaves a file without a player (it always holds the selected one): the first player
        // added would be saved over whatever this file was.
        trouble.noPlayersRead = true;
        keepDamagedFile(bytes, notPlayers.empty() ? std::string("\"users\" holds no player") : notPlayers,
                        withoutPlayers);
    } else if (!notPlayers.empty()) {
        trouble.playersLeftOut = true;
        keepDamagedFile(bytes, notPlayers, "reading the other players");
    }
    mendNames();
    syncUserSources();
    loaded = true;
}

void UserManager::mendNames() {
    // A hand-made file may hold names the player menu would refuse: the white space around a name goes,
    // and a name of nothing else becomes the plain "Player" (numbered below when taken).
    for (User* user : users) {
        std::string name = withoutSurroundingSpace(user->name);
        if (name.empty()) {
            name = kUnnamedPlayer;
        }
        if (name != user->name) {
            log("Profiles: a player named \"%s\" is called \"%s\" from now on", user->name.c_str(),
                name.c_str());
            user->setName(name);
        }
    }
    renameRepeatedNames();
}

void UserManager::renameRepeatedNames() {
    // Two players of one name cannot be told apart, in the list or by the file's selected name (the
    // later one wins at every start): a repeated name gets a number. The selection stays as it was read.
    std::set<std::string> taken;
    for (const User* user : users) {
        taken.insert(user->name);
    }
    std::set<std::string> seen;
    for (User* user : users) {
        if (seen.insert(user->name).second) {
            continue;
        }
        std::string renamed;
        for (int number = 2; renamed.empty() || taken.count(renamed) != 0; ++number) {
            renamed = user->name + " " + std::to_string(number);
        }
        log("Profiles: a second player named \"%s\" is called \"%s\" from now on", user->name.c_str(),
            renamed.c_str());
        user->setName(renamed);
        taken.insert(renamed);
        seen.insert(renamed);
    }
}

// ---- Writing the file --------------------------------------------------------------------------------

ByteBuffer UserManager::profileDocument() const {
    std::string text;
    buildProfileDocument(text);
    return ByteBuffer(text.data(), text.size());
}

void UserManager::buildProfileDocument(std::string& text) const {
    // The text of a DICT holding "selected_user_name" and "users", in that key order, written around
    // each profile's own text: the same bytes as writing a copy of every profile, without the copies.
    text.clear();
    text += kDocumentHeader;
    text += "<dict>\n  <key>selected_user_name</key>\n";
    Value(selected ? selected->name : std::string()).appendPlist(text, "  ");
    text += "  <key>users</key>\n  <array>\n";
    for (const User* user : users) {
        user->data.appendPlist(text, "    ");
    }
    text += "  </array>\n</dict>\n";
    text += kDocumentEnd;
}

void UserManager::writeUsers() {
    if (!selected) {
        return;
    }
    // The file holds players this run could not read: it is never written over.
    if (!trouble.notSaved.empty()) {
        savePending = false;
        saveEnded(trouble.notSaved);
        return;
    }
    savePending = false;
    buildProfileDocument(documentText);
    if (savesHeld && !lastSaveMade) {
        writer->submit(documentText);
        return;
    }
    if (saveHook()) {
        saveHook()(ByteBuffer(documentText.data(), documentText.size()));
        return;
    }
    takeWriterOutcome();
    saveEnded(writer->writeNow(documentText));
}

void UserManager::takeWriterOutcome() {
    if (std::optional<std::string> outcome = writer->takeOutcome()) {
        saveEnded(*outcome);
    }
}

void UserManager::waitForWrites() {
    writer->flush();
    takeWriterOutcome();
}

void UserManager::saveEnded(const std::string& failure) {
    const bool wasWorking = lastSaveFailure.empty();
    lastSaveFailure = failure;
    // Told once when saving stops working, not at every save after it; and once when it works again.
    if (lastSaveMade || failure.empty() == wasWorking) {
        return;
    }
    if (failure.empty()) {
        EventManager::instance().post(new SaveWorksAgainEvent(this));
    } else {
        EventManager::instance().post(new SaveFailedEvent(this, failure));
    }
}

void UserManager::save() {
    if (!selected) {
        return;
    }
    if (savesHeld) {
        savePending = true;
        return;
    }
    writeUsers();
}

void UserManager::writePendingSave() {
    takeWriterOutcome();
    if (savePending) {
        writeUsers();
    }
}

UserManager* UserManager::existing() {
    return current;
}

void UserManager::saveAtExit() {
    if (!current) {
        return;
    }
    if (current->selected && (!current->lastSaveMade || current->savePending)) {
        current->lastSaveMade = true;
        // Written on this thread once the writer's thread is done: quitting waits for the last write,
        // and a document the file holds already is not written again.
        current->writeUsers();
    }
    // The process ends next. A thread that ends while the process does may be caught halfway by
    // whatever stops every thread at exit (a leak check, a debugger), so the writer's ends here.
    current->writer->endThread();
}

} // namespace tarn
