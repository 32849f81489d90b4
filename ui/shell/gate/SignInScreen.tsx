// The sign-in screen: phone with the Russian mask, password, the server's verdict in the error box.
import { useState, type FormEvent } from 'react';
import type { CrmUser } from '../../core';
import { ArrowRightIcon, LoaderIcon, LockIcon, PhoneIcon, ShieldCheckIcon } from '../../shared/icons';
import { maskPhone } from '../../shared/phone';
import { platformTexts } from '../../shared/platformTexts';
import { failureText } from '../../shared/useCrm';
import { signIn, SignInText } from './access';

export function SignInScreen({ onSignedIn }: { onSignedIn: (user: CrmUser) => void }) {
  const [phone, setPhone] = useState('+7');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const texts = platformTexts();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      const user = await signIn(phone, password);
      onSignedIn(user);
    } catch (failure) {
      setError(failureText(failure, SignInText.generic));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="desktop-auth">
      <form className="desktop-auth-card" onSubmit={submit}>
        <div className="desktop-auth-logo">
          <ShieldCheckIcon size={32} />
        </div>
        <p className="desktop-auth-kicker">{texts.signInKicker}</p>
        <h1>Вход в CRM</h1>
        <p>{texts.signInLead}</p>
        <label htmlFor="desktop-phone">Номер телефона</label>
        <div className="desktop-auth-input">
          <PhoneIcon size={18} />
          <input
            id="desktop-phone"
            type="tel"
            required
            autoComplete="username"
            inputMode="tel"
            placeholder="+7 (___) ___-__-__"
            value={phone}
            disabled={busy}
            onChange={(event) => setPhone(maskPhone(event.target.value))}
          />
        </div>
        <label htmlFor="desktop-password">Пароль</label>
        <div className="desktop-auth-input">
          <LockIcon size={18} />
          <input
            id="desktop-password"
            type="password"
            required
            maxLength={128}
            autoComplete="current-password"
            value={password}
            disabled={busy}
            onChange={(event) => setPassword(event.target.value)}
          />
        </div>
        {error ? (
          <div role="alert" className="desktop-auth-error">
            {error}
          </div>
        ) : null}
        <button type="submit" disabled={busy}>
          {busy ? <LoaderIcon size={18} className="desktop-spin" /> : <ArrowRightIcon size={18} />}
          <span>Войти в CRM</span>
        </button>
        <p className="desktop-auth-footnote">{texts.signInFootnote}</p>
      </form>
    </div>
  );
}
