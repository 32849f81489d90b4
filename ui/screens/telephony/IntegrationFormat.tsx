import { SAMPLE_EVENT } from './callJournal';

export function IntegrationFormat() {
  return (
    <section className="sto-panel sto-telephony-format" aria-label="Формат интеграции">
      <h2>Формат интеграции</h2>
      <p>
        Адаптер АТС отправляет <code>POST</code> на адрес вебхука с JSON телом и заголовками{' '}
        <code>x-kalderovin-timestamp</code> (Unix-время в секундах) и <code>x-kalderovin-signature</code>.
      </p>
      <p>
        Подпись рассчитывается как <code>sha256=HMAC_SHA256(секрет, timestamp + &quot;.&quot; + исходные байты JSON)</code>.
        Допускается отклонение времени до 5 минут. Повторы с одним <code>eventId</code> не создают второй звонок.
      </p>
      <pre>{JSON.stringify(SAMPLE_EVENT, null, 2)}</pre>
      <p>
        Поддерживаются входящие и исходящие, результаты <code>ANSWERED/MISSED/BUSY/NO_ANSWER/OTHER</code>, длительность и
        необязательный внутренний идентификатор записи разговора (<code>recordingReference</code>). Аудиофайлы не
        загружаются. Требуется отдельный адаптер для вашей АТС и её API-доступ.
      </p>
    </section>
  );
}
