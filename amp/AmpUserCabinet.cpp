// The player's cabinet response on the controller thread: loading, preparing for the host's rate
// and the cabinet block, handing over to the audio thread.
#include <utility>

#include "amp/MultiTubeFilCode.h"
#include "amp/UserCabinetSlot.h"
#include "cabinets/CabinetFilter.h"
#include "cabinets/UserCabinet.h"
#include "cabinets/UserImpulseResponse.h"

using namespace doziza_cabinets;

namespace doziza_amp {

namespace {

// The cabinet for `response` at `rate` and `block`: prepared again when it was made for another
// rate. Null, with `error`, when that fails.
std::unique_ptr<CUserCabinet> makeCabinet(const UserResponse& response, int rate, int block, std::string& error) {
    // When the rates match, the cabinet is built from the taps as they are. Otherwise the taps are
    // repacked as audio and prepared again for the target rate.
    if (response.sampleRate == rate)
        return std::make_unique<CUserCabinet>(response, block);
    // The taps as decoded audio at their own rate, prepared like a file's.
    DecodedAudio audio;
    audio.sampleRate = response.sampleRate;
    audio.channels = response.stereo() ? 2 : 1;
    // Samples are interleaved: for stereo, tap n goes to index 2n (left) and 2n+1 (right); for
    // mono, tap n goes to index n.
    audio.samples.resize(response.length() * static_cast<size_t>(audio.channels));
    for (size_t n = 0; n < response.length(); ++n) {
        audio.samples[n * static_cast<size_t>(audio.channels)] = static_cast<float>(response.left[n]);
        if (response.stereo())
            audio.samples[2 * n + 1] = static_cast<float>(response.right[n]);
    }
    UserResponse prepared;
    // On failure, error holds prepareUserResponse's message and the caller gets null.
    if (!prepareUserResponse(audio, response.name, rate, prepared, error))
        return nullptr;
    return std::make_unique<CUserCabinet>(prepared, block);
}

} // namespace

// The file is loaded for the current rate; a load error is also kept as the status the editor
// reads.
bool CMultiTubeFilCode::loadCabinetResponse(const std::string& path, std::string& error) {
    UserResponse response;
    if (!loadUserResponse(path, sampleRate, response, error)) {
        m_userResponseStatus = error;
        return false;
    }
    return setCabinetResponse(&response, error);
}

// Null clears the stored response and publishes no cabinet. Otherwise the cabinet is built first
// at the bank's current block size, and only then is the stored response replaced, so a failure
// keeps the previous one.
bool CMultiTubeFilCode::setCabinetResponse(const UserResponse* response, std::string& error) {
    if (response == nullptr) {
        m_pUserResponse.reset();
        m_bHasUserResponse.store(false, std::memory_order_relaxed);
        m_userResponseStatus.clear();
        m_pUserCabinets->publish(nullptr);
        return true;
    }
    const int block = m_pCabinet[0]->getEngine().getB();
    std::unique_ptr<CUserCabinet> cabinet = makeCabinet(*response, sampleRate, block, error);
    if (!cabinet) {
        m_userResponseStatus = error;
        return false;
    }
    // The response is kept as given. It is what writeExtensionBlob encodes and what
    // prepareUserCabinet rebuilds from.
    m_pUserResponse = std::make_unique<UserResponse>(*response);
    m_bHasUserResponse.store(true, std::memory_order_relaxed);
    m_userCabinetRate = sampleRate;
    m_userCabinetBlock = block;
    m_userResponseStatus.clear();
    error.clear();
    m_pUserCabinets->publish(std::move(cabinet));
    return true;
}

void CMultiTubeFilCode::reclaimCabinetResponses() { m_pUserCabinets->reclaim(); }

// Editor idle messages are used to reclaim cabinets that the audio thread has released.
intptr_t CMultiTubeFilCode::editorMessage(doziza_effect::EditorMessage* message) {
    if (message != nullptr && message->code == doziza_effect::EditorMessage::kIdle)
        reclaimCabinetResponses();
    return CPlugIn::editorMessage(message);
}

// Returns false, leaving out untouched, for any other index or when no response is stored.
bool CMultiTubeFilCode::writeExtensionBlob(size_t index, std::vector<uint8_t>& out) const {
    if (index != kExtUserResponse || !m_pUserResponse)
        return false;
    out = encodeUserResponse(*m_pUserResponse);
    return true;
}

bool CMultiTubeFilCode::readExtensionBlob(size_t index, const uint8_t* data, size_t size) {
    if (index != kExtUserResponse)
        return false;
    // Reclaims released cabinets before a new one is published.
    reclaimCabinetResponses();
    std::string error;
    // An empty blob means no response and clears it.
    if (size == 0)
        return setCabinetResponse(nullptr, error);
    UserResponse response;
    if (!decodeUserResponse(data, size, 0, response, error)) { // as stored; prepared below
        m_userResponseStatus = error;
        return false;
    }
    return setCabinetResponse(&response, error);
}

bool CMultiTubeFilCode::loadResponseFile(const std::string& path, std::string& error) {
    return loadCabinetResponse(path, error);
}

std::string CMultiTubeFilCode::responseName() const { return m_pUserResponse ? m_pUserResponse->name : std::string(); }

bool CMultiTubeFilCode::readsResponseFiles() const { return userResponseFilesSupported(); }

void CMultiTubeFilCode::setCabinetSource(uint32_t source) { m_pUserCabinets->setUserSource(source == kSourceUser); }

uint32_t CMultiTubeFilCode::cabinetSource() const {
    return m_pUserCabinets->isUserSource() ? kSourceUser : kSourceBank;
}

// Called from configure after the bank cabinets are sized. The cabinet is rebuilt only when the
// rate or block size changed since it was last built; on failure, the status is set and the
// installed cabinet is left in place.
void CMultiTubeFilCode::prepareUserCabinet() {
    m_pUserCabinets->prepare(sampleRate);
    const int block = m_pCabinet[0]->getEngine().getB();
    if (!m_pUserResponse || (m_userCabinetRate == sampleRate && m_userCabinetBlock == block))
        return;
    std::string error;
    std::unique_ptr<CUserCabinet> cabinet = makeCabinet(*m_pUserResponse, sampleRate, block, error);
    if (!cabinet) {
        m_userResponseStatus = error;
        return;
    }
    m_userCabinetRate = sampleRate;
    m_userCabinetBlock = block;
    m_pUserCabinets->install(std::move(cabinet));
    m_pUserCabinets->prepare(sampleRate);
}

} // namespace doziza_amp
