// The sound stand-ins on the virtual device, whose clock the test advances: the device itself, DirectSound's
// buffers (formats, two-piece locks, the looping play cursor, notification positions, lost buffers) and
// wave-out's headers and messages, as tambour's two output drivers use them.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <numeric>
#include <vector>

#include "directsound.h"
#include "sound_device.h"
#include "waveout.h"

namespace {

class Sound : public testing::Test {
 protected:
  void SetUp() override { sound_device::use_virtual(true); }
  void TearDown() override { sound_device::use_virtual(false); }
};

void fill_counting(void *user, uint8_t *out, size_t bytes) {
  auto *next = static_cast<uint8_t *>(user);
  for (size_t i = 0; i < bytes; i++) out[i] = (*next)++;
}

TEST_F(Sound, VirtualDevicePlaysOnlyWhileOpenAndPlaying) {
  std::vector<uint8_t> out(8, 0x55);
  EXPECT_TRUE(sound_device::available());
  EXPECT_FALSE(sound_device::advance(out.data(), out.size())) << "nothing open";
  uint8_t next = 1;
  ASSERT_TRUE(sound_device::open({22050, 1, 8}, fill_counting, &next));
  EXPECT_FALSE(sound_device::open({22050, 1, 8}, fill_counting, &next)) << "one device at a time";
  ASSERT_TRUE(sound_device::advance(out.data(), out.size()));
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0x80)) << "paused: unsigned 8-bit silence";
  sound_device::set_playing(true);
  ASSERT_TRUE(sound_device::advance(out.data(), 4));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 0x80, 0x80, 0x80, 0x80}));
  sound_device::close();
  EXPECT_FALSE(sound_device::advance(out.data(), out.size()));
  ASSERT_TRUE(sound_device::open({44100, 2, 16}, fill_counting, &next));
  ASSERT_TRUE(sound_device::advance(out.data(), out.size()));
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0)) << "signed 16-bit silence";
  sound_device::close();
  EXPECT_FALSE(sound_device::open({0, 2, 16}, fill_counting, &next));
  EXPECT_FALSE(sound_device::open({44100, 0, 16}, fill_counting, &next));
}

directsound::WAVEFORMATEX pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  const auto block = static_cast<uint16_t>(channels * bits / 8);
  return {directsound::WAVE_FORMAT_PCM, channels, rate, rate * block, block, bits, 0};
}

// DirectSound as the driver sets it up: the object, the priority level, the primary buffer with the format,
// and one looping secondary buffer.
struct DirectSoundSetup {
  directsound::IDirectSound *ds = nullptr;
  directsound::IDirectSoundBuffer *primary = nullptr, *secondary = nullptr;
  directsound::WAVEFORMATEX format = pcm(2, 44100, 16);

  explicit DirectSoundSetup(uint32_t bytes) {
    using namespace directsound;
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    if (ds == nullptr) return;
    DSBUFFERDESC early{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    EXPECT_EQ(ds->CreateSoundBuffer(&early, &primary, nullptr), DSERR_GENERIC) << "before the cooperative level";
    EXPECT_EQ(ds->SetCooperativeLevel(GetForegroundWindow(), DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(ds->CreateSoundBuffer(&early, &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    DSBUFFERDESC second{sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY, bytes, 0,
                        &format};
    EXPECT_EQ(ds->CreateSoundBuffer(&second, &secondary, nullptr), DS_OK);
  }
  ~DirectSoundSetup() {
    if (secondary != nullptr) secondary->Release();
    if (primary != nullptr) primary->Release();
    if (ds != nullptr) ds->Release();
  }
};

TEST_F(Sound, DirectSoundRefusesWhatItCannotPlay) {
  using namespace directsound;
  IDirectSound *ds = nullptr;
  int device = 0;
  EXPECT_EQ(DirectSoundCreate(&device, &ds, nullptr), DSERR_INVALIDPARAM) << "only the default device";
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  ASSERT_EQ(ds->SetCooperativeLevel(GetForegroundWindow(), DSSCL_PRIORITY), DS_OK);
  struct Case {
    uint32_t flags, bytes;
    WAVEFORMATEX format;
    bool with_format;
  } refused[] = {
      {DSBCAPS_PRIMARYBUFFER, 4096, {}, false},  // a primary buffer has no size of its own
      {DSBCAPS_PRIMARYBUFFER, 0, pcm(2, 44100, 16), true},  // nor a format at creation
      {0, 4096, {}, false},  // a secondary buffer needs one
      {0, 4096, pcm(2, 44100, 24), true},
      {0, 4096, pcm(3, 44100, 16), true},
      {0, 4096, pcm(2, 0, 16), true},
      {0, 4095, pcm(2, 44100, 16), true},  // not whole frames
      {0, 0, pcm(1, 8000, 8), true},
  };
  for (Case &c : refused) {
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), c.flags, c.bytes, 0, c.with_format ? &c.format : nullptr};
    IDirectSoundBuffer *b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM) << c.flags << " " << c.bytes;
    EXPECT_EQ(b, nullptr);
  }
  DSBUFFERDESC primary{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  IDirectSoundBuffer *p = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&primary, &p, nullptr), DS_OK);
  WAVEFORMATEX odd = pcm(2, 44100, 16);
  odd.nBlockAlign = 3;
  EXPECT_EQ(p->SetFormat(&odd), DSERR_INVALIDPARAM);
  void *notify = &odd;
  EXPECT_EQ(p->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE) << "a primary buffer has none";
  EXPECT_EQ(notify, nullptr);
  DWORD position;
  EXPECT_EQ(p->GetCurrentPosition(&position, nullptr), DSERR_INVALIDPARAM);
  p->Release();
  ds->Release();
}

TEST_F(Sound, DirectSoundLocksInTwoPiecesAndPlaysTheRing) {
  using namespace directsound;
  DirectSoundSetup s(8192);
  ASSERT_NE(s.secondary, nullptr);
  IDirectSoundBuffer *b = s.secondary;
  void *first = nullptr, *second = nullptr;
  DWORD first_bytes = 0, second_bytes = 0;
  // The whole buffer starts silent.
  ASSERT_EQ(b->Lock(0, 8192, &first, &first_bytes, &second, &second_bytes, 0), DS_OK);
  EXPECT_EQ(first_bytes, 8192u);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(second_bytes, 0u);
  const auto *start = static_cast<uint8_t *>(first);
  EXPECT_TRUE(std::all_of(start, start + 8192, [](uint8_t v) { return v == 0; }));
  for (DWORD i = 0; i < 8192; i++) static_cast<uint8_t *>(first)[i] = static_cast<uint8_t>(i / 32);
  ASSERT_EQ(b->Unlock(first, first_bytes, second, second_bytes), DS_OK);
  // A range over the end comes in two pieces: to the end, then from the start.
  ASSERT_EQ(b->Lock(6000, 4096, &first, &first_bytes, &second, &second_bytes, 0), DS_OK);
  EXPECT_EQ(static_cast<uint8_t *>(first) - start, 6000);
  EXPECT_EQ(first_bytes, 2192u);
  EXPECT_EQ(second, start);
  EXPECT_EQ(second_bytes, 1904u);
  ASSERT_EQ(b->Unlock(first, first_bytes, second, second_bytes), DS_OK);
  EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDPARAM) << "nothing locked";
  EXPECT_EQ(b->Lock(8192, 16, &first, &first_bytes, &second, &second_bytes, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 8193, &first, &first_bytes, &second, &second_bytes, 0), DSERR_INVALIDPARAM);

  DWORD status = 7;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_INVALIDPARAM) << "only looping play";
  ASSERT_EQ(b->SetCurrentPosition(8000), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  // Play runs from the cursor round the end of the ring.
  std::vector<uint8_t> out(400);
  ASSERT_TRUE(sound_device::advance(out.data(), out.size()));
  for (size_t i = 0; i < out.size(); i++) EXPECT_EQ(out[i], static_cast<uint8_t>((8000 + i) % 8192 / 32)) << i;
  DWORD play = 0, write = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 208u);
  EXPECT_EQ(write, 208u);
  ASSERT_EQ(b->Stop(), DS_OK);
  ASSERT_TRUE(sound_device::advance(out.data(), 4));
  EXPECT_EQ(out[0], 0) << "stopped: silence";
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 208u);
  EXPECT_EQ(b->SetCurrentPosition(8192), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->SetCurrentPosition(1001), DS_OK);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 1000u) << "on a frame boundary";
}

// A second Lock before the Unlock of the first is refused: it neither hangs nor hands out the buffer twice.
TEST_F(Sound, DirectSoundRefusesASecondLock) {
  using namespace directsound;
  DirectSoundSetup s(4096);
  ASSERT_NE(s.secondary, nullptr);
  void *first = nullptr, *again = nullptr;
  DWORD bytes = 0, again_bytes = 0;
  ASSERT_EQ(s.secondary->Lock(0, 1024, &first, &bytes, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(s.secondary->Lock(2048, 1024, &again, &again_bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(s.secondary->Unlock(first, bytes, nullptr, 0), DS_OK);
  ASSERT_EQ(s.secondary->Lock(2048, 1024, &again, &again_bytes, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(s.secondary->Unlock(again, again_bytes, nullptr, 0), DS_OK);
}

TEST_F(Sound, DirectSoundSignalsNotificationPositions) {
  using namespace directsound;
  DirectSoundSetup s(8192);
  ASSERT_NE(s.secondary, nullptr);
  IDirectSoundNotify *notify = nullptr;
  ASSERT_EQ(s.secondary->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&notify)), DS_OK);
  event *half = CreateEventA(nullptr, false, false, "platform test positions");
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(CreateEventA(nullptr, false, false, "platform test positions"), half) << "one event per name";
  CloseHandle(half);
  EXPECT_EQ(CreateEventA(nullptr, true, false, nullptr), nullptr) << "only auto-reset events";
  DSBPOSITIONNOTIFY positions[] = {{0, half}, {4096, half}};
  DSBPOSITIONNOTIFY outside[] = {{8192, half}};
  EXPECT_EQ(notify->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
  ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
  ASSERT_EQ(s.secondary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(notify->SetNotificationPositions(2, positions), DSERR_INVALIDPARAM) << "not while playing";
  // Starting at 0 fires that position; crossing 4096 and wrapping to 0 fire the others.
  EXPECT_TRUE(WaitForSingleObject(half));
  std::vector<uint8_t> out(4096);
  ASSERT_TRUE(sound_device::advance(out.data(), 4095));
  ASSERT_TRUE(sound_device::advance(out.data(), 1));
  EXPECT_TRUE(WaitForSingleObject(half));
  ASSERT_TRUE(sound_device::advance(out.data(), 4096));
  EXPECT_TRUE(WaitForSingleObject(half));
  s.secondary->Stop();
  notify->Release();
  CloseHandle(half);
}

TEST_F(Sound, DirectSoundBuffersLostUntilRestored) {
  using namespace directsound;
  DirectSoundSetup s(4096);
  ASSERT_NE(s.secondary, nullptr);
  lose_buffers();
  DWORD status = 0;
  ASSERT_EQ(s.secondary->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & DSBSTATUS_BUFFERLOST, DSBSTATUS_BUFFERLOST);
  void *first = nullptr;
  DWORD bytes = 0;
  EXPECT_EQ(s.secondary->Lock(0, 64, &first, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(s.secondary->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
  ASSERT_EQ(s.secondary->Restore(), DS_OK);
  const unsigned unlocks = unlock_count();
  ASSERT_EQ(s.secondary->Lock(0, 64, &first, &bytes, nullptr, nullptr, 0), DS_OK);
  ASSERT_EQ(s.secondary->Unlock(first, bytes, nullptr, 0), DS_OK);
  EXPECT_EQ(unlock_count(), unlocks + 1);
}

// Wave-out's messages, as the callback sees them, in order.
struct Messages {
  std::mutex lock;
  std::vector<waveout::UINT> kinds;
  std::vector<waveout::WAVEHDR *> done;
};

void on_message(waveout::HWAVEOUT, waveout::UINT kind, uintptr_t instance, uintptr_t first, uintptr_t) {
  auto *m = reinterpret_cast<Messages *>(instance);
  std::lock_guard<std::mutex> hold(m->lock);
  m->kinds.push_back(kind);
  if (kind == waveout::WOM_DONE) m->done.push_back(reinterpret_cast<waveout::WAVEHDR *>(first));
}

TEST_F(Sound, WaveOutPlaysQueuedBlocksInOrder) {
  using namespace waveout;
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
  Messages m;
  HWAVEOUT device = nullptr;
  WAVEFORMATEX bad = format;
  bad.wBitsPerSample = 12;
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &bad, on_message, reinterpret_cast<uintptr_t>(&m), CALLBACK_FUNCTION),
            WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(&device, 5, &format, on_message, reinterpret_cast<uintptr_t>(&m), CALLBACK_FUNCTION),
            MMSYSERR_BADDEVICEID);
  ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, on_message, reinterpret_cast<uintptr_t>(&m), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  HWAVEOUT other = nullptr;
  EXPECT_EQ(waveOutOpen(&other, WAVE_MAPPER, &format, on_message, reinterpret_cast<uintptr_t>(&m), CALLBACK_FUNCTION),
            MMSYSERR_ALLOCATED);

  std::vector<char> a(6, 'a'), b(4, 'b');
  WAVEHDR ha{a.data(), static_cast<DWORD>(a.size()), 0, 0, 0, 0, nullptr, 0};
  WAVEHDR hb{b.data(), static_cast<DWORD>(b.size()), 0, 0, 0, 0, nullptr, 0};
  EXPECT_EQ(waveOutWrite(device, &ha, sizeof ha), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(device, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(device, &hb, sizeof hb), MMSYSERR_NOERROR);
  EXPECT_EQ(ha.dwFlags, WHDR_PREPARED);
  EXPECT_EQ(waveOutPrepareHeader(device, &ha, sizeof ha - 1), MMSYSERR_INVALPARAM);
  ASSERT_EQ(waveOutWrite(device, &ha, sizeof ha), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(device, &ha, sizeof ha), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutWrite(device, &hb, sizeof hb), MMSYSERR_NOERROR);
  EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveOutUnprepareHeader(device, &ha, sizeof ha), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);

  // Eight bytes play the first block and half the second; the rest of the second and then silence.
  std::vector<uint8_t> out(8);
  ASSERT_TRUE(sound_device::advance(out.data(), out.size()));
  EXPECT_EQ(std::string(out.begin(), out.end()), "aaaaaabb");
  wait_for_messages(device);
  EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(hb.dwFlags & WHDR_INQUEUE, WHDR_INQUEUE);
  ASSERT_TRUE(sound_device::advance(out.data(), out.size()));
  EXPECT_EQ(out, (std::vector<uint8_t>{'b', 'b', 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}));
  wait_for_messages(device);
  {
    std::lock_guard<std::mutex> hold(m.lock);
    EXPECT_EQ(m.kinds, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_DONE}));
    EXPECT_EQ(m.done, (std::vector<WAVEHDR *>{&ha, &hb}));
  }
  // Reset hands back whatever is queued, done.
  ASSERT_EQ(waveOutWrite(device, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  wait_for_messages(device);
  EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_DONE);
  ASSERT_EQ(waveOutUnprepareHeader(device, &ha, sizeof ha), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutUnprepareHeader(device, &hb, sizeof hb), MMSYSERR_NOERROR);
  EXPECT_EQ(ha.dwFlags & WHDR_PREPARED, 0u);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  std::lock_guard<std::mutex> hold(m.lock);
  EXPECT_EQ(m.kinds, (std::vector<UINT>{WOM_OPEN, WOM_DONE, WOM_DONE, WOM_DONE, WOM_CLOSE}));
  EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
}

}  // namespace
