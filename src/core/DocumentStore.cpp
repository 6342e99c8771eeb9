#include "core/DocumentStore.h"

#include "core/DataPaths.h"
#include "core/Log.h"
#include "core/UnreadableFiles.h"
#include "core/XmlAttributes.h"

#include <tinyxml2.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace tarn {

DocumentStore& DocumentStore::instance() {
    static DocumentStore* store = new DocumentStore();
    return *store;
}

namespace {

// tinyxml2 keeps names, values and text undecoded until their first reading, which then decodes them
// in place: reading a document writes into it. Reading every string once here, before the document is
// shared, leaves nothing for later readers to write.
void decodeEverything(tinyxml2::XMLNode* first) {
    for (tinyxml2::XMLNode* node = first; node != nullptr; node = node->NextSibling()) {
        node->Value();
        if (const tinyxml2::XMLElement* element = node->ToElement()) {
            for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
                 attribute = attribute->Next()) {
                attribute->Name();
                attribute->Value();
            }
        }
        decodeEverything(node->FirstChild());
    }
}

} // namespace

std::shared_ptr<tinyxml2::XMLDocument> DocumentStore::document(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = xmlDocuments.find(name);
        if (found != xmlDocuments.end()) {
            documentLastRequest[name] = ++requests;
            return found->second;
        }
    }
    auto loaded = std::make_shared<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    const std::string path = DataPaths::instance().resolvePath(name);
    const tinyxml2::XMLError result = loaded->LoadFile(path.c_str());
    const bool parsed = result == tinyxml2::XML_SUCCESS;
    // tinyxml2 says "not found" for whatever it cannot open, a file it may not read included.
    std::error_code error;
    const bool there = !parsed && (result != tinyxml2::XML_ERROR_FILE_NOT_FOUND ||
                                   std::filesystem::symlink_status(path, error).type() !=
                                       std::filesystem::file_type::not_found);
    if (parsed) {
        decodeEverything(loaded->FirstChild());
    } else {
        loaded->Clear();
    }
    std::shared_ptr<tinyxml2::XMLDocument> kept;
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto [where, inserted] = xmlDocuments.emplace(name, loaded);
        kept = where->second;
        stored = inserted;
        documentLastRequest[name] = ++requests;
        if (inserted) {
            elementAttributes[loaded.get()];
        }
    }
    // A document that failed to load stays stored: the failure is reported once.
    if (stored && !parsed) {
        log("Can't open or parse: %s", name.c_str());
    }
    if (there) {
        UnreadableFiles::instance().report(path);
    }
    return kept;
}

tinyxml2::XMLElement* DocumentStore::getXml(const std::string& name) {
    return document(name)->FirstChildElement();
}

void DocumentStore::clearXmlCache() {
    // Released after the lock.
    std::map<std::string, std::shared_ptr<tinyxml2::XMLDocument>> gone;
    std::unordered_map<const tinyxml2::XMLDocument*, ElementAttributes> goneAttributes;
    std::lock_guard<std::mutex> lock(mutex);
    gone.swap(xmlDocuments);
    goneAttributes.swap(elementAttributes);
    documentLastRequest.clear();
}

std::uint64_t DocumentStore::documentRequests() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

void DocumentStore::forgetDocumentsUnusedSince(std::uint64_t mark) {
    // Released after the lock.
    std::vector<std::shared_ptr<tinyxml2::XMLDocument>> gone;
    std::vector<ElementAttributes> goneAttributes;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto document = xmlDocuments.begin(); document != xmlDocuments.end();) {
        auto used = documentLastRequest.find(document->first);
        const bool recent = used != documentLastRequest.end() && used->second > mark;
        // Held elsewhere: its attributes may be being read.
        if (recent || document->second.use_count() > 1) {
            ++document;
            continue;
        }
        auto attributes = elementAttributes.find(document->second.get());
        if (attributes != elementAttributes.end()) {
            goneAttributes.push_back(std::move(attributes->second));
            elementAttributes.erase(attributes);
        }
        if (used != documentLastRequest.end()) {
            documentLastRequest.erase(used);
        }
        gone.push_back(std::move(document->second));
        document = xmlDocuments.erase(document);
    }
}

const std::map<std::string, Value>* DocumentStore::cachedAttributes(const tinyxml2::XMLElement& element) {
    const tinyxml2::XMLDocument* owner = element.GetDocument();
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto document = elementAttributes.find(owner);
        if (document == elementAttributes.end()) {
            return nullptr;
        }
        auto found = document->second.find(&element);
        if (found != document->second.end()) {
            return &found->second;
        }
    }
    std::map<std::string, Value> read = readAttributes(element);
    std::lock_guard<std::mutex> lock(mutex);
    auto document = elementAttributes.find(owner);
    if (document == elementAttributes.end()) {
        return nullptr;
    }
    // Entries stay where they are while their document is held: the pointer outlives the lock.
    return &document->second.emplace(&element, std::move(read)).first->second;
}

} // namespace tarn
