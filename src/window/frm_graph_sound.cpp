// «Озвучить график»: the chart's line heard as the audio graph (plot/graph_sound.h) through Qt
// Multimedia's audio output, which reads the samples from a buffer by itself: the window goes on
// with its events while it plays. The command again, or Esc's clearing the line, stops it.

#include "window/frm_graph.h"

#include "plot/graph_build.h"
#include "plot/graph_sound.h"
#include "window/chart_widget.h"

#include <QAction>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

using namespace Qt::StringLiterals;

void TfrmGraph::createSoundCommand() {
    audioOutput = [] { return QMediaDevices::defaultAudioOutput(); };
    actPlaySound = new QAction(u"Озвучить график"_s, this);
    actPlaySound->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    actPlaySound->setStatusTip(
        u"Проиграть график звуком: слева направо, высота тона следует за y"_s);
    connect(actPlaySound, &QAction::triggered, this, &TfrmGraph::actPlaySoundExecute);
    addAction(actPlaySound);
}

bool TfrmGraph::soundPlaying() const { return m_audioSink != nullptr; }

void TfrmGraph::stopSound() {
    if (!m_audioSink)
        return;
    // Deleted later: the sink may be the one whose state change called this.
    m_audioSink->disconnect(this);
    m_audioSink->stop();
    m_audioSink->deleteLater();
    m_audioSink = nullptr;
    m_soundBuffer->deleteLater();
    m_soundBuffer = nullptr;
}

void TfrmGraph::actPlaySoundExecute() {
    if (soundPlaying()) {
        stopSound();
        return;
    }
    guarded([this] {
        if (cGraphic->pointCount() == 0 || GraphBuildRunning())
            return;
        const QAudioDevice device = audioOutput();
        if (device.isNull())
            throw WindowError(u"Нет устройства вывода звука: график нельзя озвучить"_s);
        QAudioFormat format;
        format.setSampleRate(SoundRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            throw WindowError(u"Устройство вывода звука не воспроизводит звук 16 бит, 44100 Гц"_s);

        std::vector<SoundPoint> points;
        points.reserve(std::size_t(cGraphic->pointCount()));
        for (const ChartPoint &p : cGraphic->chart().points())
            points.push_back({p.x, p.y, true});
        const std::vector<std::int16_t> samples = GraphSound(points);
        m_soundBuffer = new QBuffer(this);
        m_soundBuffer->setData(reinterpret_cast<const char *>(samples.data()),
                               qsizetype(samples.size() * sizeof(std::int16_t)));
        m_soundBuffer->open(QIODevice::ReadOnly);
        m_audioSink = new QAudioSink(device, format, this);
        connect(m_audioSink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (!m_audioSink)
                return;
            if (state == QAudio::IdleState) {
                stopSound();
            } else if (state == QAudio::StoppedState && m_audioSink->error() != QAudio::NoError) {
                stopSound();
                showError(
                    u"Звук графика не воспроизводится: устройство вывода звука недоступно."_s);
            }
        });
        m_audioSink->start(m_soundBuffer);
    });
}
