// The speaker: a square wave in WebAudio for each tone, and the audio context asleep between
// tones.
mergeInto(LibraryManager.library, {
  $RLSound: {
    oscillator: null,
    audioRest: 0,
    // A running audio context keeps the browser's audio thread busy: a second after the last
    // tone, however it ended, it sleeps again.
    restAudio: function() {
      clearTimeout(RLSound.audioRest);
      RLSound.audioRest = setTimeout(function() {
        var audio = Module['audioContext'];
        if (!RLSound.oscillator && audio && audio.state === 'running') audio.suspend().catch(function() {});
      }, 1000);
    },
  },

  // The audio context may only start after the user's first key or click, which the page's
  // start-up script waits for; until then tones are silent.
  // Between tones the audio context is suspended: a running one costs the tab CPU even in
  // silence.
  rl_tone__deps: ['$RLSound'],
  rl_tone: function(hz, ms) {
    var audio = Module['audioContext'];
    if (!audio || audio.state === 'closed') return;
    if (RLSound.oscillator) { try { RLSound.oscillator.stop(); } catch (e) {} RLSound.oscillator = null; }
    if (hz <= 0 || hz > 20000) return RLSound.restAudio();
    clearTimeout(RLSound.audioRest);
    if (audio.state === 'suspended') audio.resume().catch(function() {});
    var oscillator = audio.createOscillator();
    var gain = audio.createGain();
    oscillator.type = 'square';  // the browser band-limits its square wave
    oscillator.frequency.value = hz;
    gain.gain.value = 0.06;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start();
    oscillator.stop(audio.currentTime + ms / 1000);
    oscillator.onended = function() {
      if (RLSound.oscillator === oscillator) RLSound.oscillator = null;
      if (!RLSound.oscillator) RLSound.restAudio();
    };
    RLSound.oscillator = oscillator;
  },
  rl_tone_stop__deps: ['$RLSound'],
  rl_tone_stop: function() {
    if (RLSound.oscillator) { try { RLSound.oscillator.stop(); } catch (e) {} RLSound.oscillator = null; }
    RLSound.restAudio();
  },
});
