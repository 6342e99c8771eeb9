#pragma once

#include "core/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace tarn {

// The XML documents of the data folder (scenes, effects, sprites, actions, atlases, bitmap fonts),
// each read once through the search folders (DataPaths) and kept until it is forgotten.
//
// The loading screen's worker thread reads through it while the main thread runs. A lock guards the
// maps only: files are read and decoded outside it, so the main thread never waits for the worker's
// decoding. Two threads asking for the same name at once may both read it; the first result stored
// is kept, and both get that one. Documents are decoded whole before they are stored (tinyxml2 would
// otherwise decode in place on the first reading), so both threads may read one at once.
class DocumentStore {
public:
    // Made empty on the first call and never destroyed.
    static DocumentStore& instance();

    // The root element of the named XML document, read once and kept; none (logged once) when the
    // file is missing or does not parse. A file that is there but cannot be read is also recorded in
    // UnreadableFiles. The element belongs to the store; it is only to be read.
    tinyxml2::XMLElement* getXml(const std::string& name);
    // The named document, read, decoded and stored on the first request; a document that failed to
    // load has no element. Shared, so that a reader holding it (an atlas or a font being read) keeps
    // it through a clearXmlCache or forgetDocumentsUnusedSince.
    std::shared_ptr<tinyxml2::XMLDocument> document(const std::string& name);
    // Forgets every document; elements handed out before become invalid.
    void clearXmlCache();
    // How many times documents were asked for so far: the mark forgetDocumentsUnusedSince takes.
    std::uint64_t documentRequests();
    // Forgets the documents not asked for since the mark was read, except those held elsewhere at
    // the moment (a worker reading one): a screen that goes lets go of the layouts only it read.
    // They are read again when asked for; elements handed out before from a forgotten document
    // become invalid.
    void forgetDocumentsUnusedSince(std::uint64_t mark);
    // The attributes of an element of a document the store holds, read once as readAttributes reads
    // them and kept as long as the document: scene and action files are built from them without
    // reading the same text again. Null for an element of any other document (whose address a later
    // document may take).
    const std::map<std::string, Value>* cachedAttributes(const tinyxml2::XMLElement& element);

private:
    DocumentStore() = default;
    ~DocumentStore() = default;
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    using ElementAttributes = std::unordered_map<const tinyxml2::XMLElement*, std::map<std::string, Value>>;

    // Guards the maps; never held across a file read, a decode or a call out of the store.
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<tinyxml2::XMLDocument>> xmlDocuments;
    // For each document of xmlDocuments, the count of requests when it was last asked for.
    std::map<std::string, std::uint64_t> documentLastRequest;
    std::uint64_t requests = 0;
    // For each document of xmlDocuments, the attributes read so far, by element.
    std::unordered_map<const tinyxml2::XMLDocument*, ElementAttributes> elementAttributes;
};

} // namespace tarn
