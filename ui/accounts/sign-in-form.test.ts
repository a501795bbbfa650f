import { describe, expect, it } from 'vitest';
import { CODE_FALLBACK_TEXT, RATE_LIMIT_TEXT } from '$lib/backend/error-text';
import { SignInForm, type SignInAuth } from './sign-in-form.svelte';

type Call = [string, ...string[]];

function fakeAuth(errors: Partial<Record<keyof SignInAuth, unknown>> = {}) {
  const calls: Call[] = [];
  const answer = (name: keyof SignInAuth, ...args: string[]) => {
    calls.push([name, ...args]);
    return Promise.resolve({ error: errors[name] ?? null });
  };
  const auth: SignInAuth = {
    requestCode: (email) => answer('requestCode', email),
    verifyCode: (email, code) => answer('verifyCode', email, code),
    signUp: (email, password, name) => answer('signUp', email, password, name),
    signIn: (email, password) => answer('signIn', email, password),
  };
  return { auth, calls };
}

describe('sign-in form', () => {
  it('moves to code entry only when the code request succeeds', async () => {
    const failing = new SignInForm(fakeAuth({ requestCode: { message: 'Email rate limit exceeded' } }).auth);
    failing.email = 'ana@x.com';
    await failing.requestCode();
    expect([failing.codeSent, failing.errorText]).toEqual([false, RATE_LIMIT_TEXT]);

    const { auth, calls } = fakeAuth();
    const form = new SignInForm(auth);
    form.email = 'ana@x.com';
    await form.requestCode();
    expect([form.codeSent, form.errorText]).toEqual([true, '']);
    form.code = ' 123456 ';
    await form.verifyCode();
    expect(calls).toEqual([
      ['requestCode', 'ana@x.com'],
      ['verifyCode', 'ana@x.com', '123456'],
    ]);
  });

  it('a failed resend or verification keeps the code entry and the typed code', async () => {
    const form = new SignInForm(fakeAuth({ requestCode: { message: '' }, verifyCode: { message: 'Token has expired or is invalid' } }).auth);
    form.codeSent = true;
    form.code = '999999';
    await form.requestCode();
    expect([form.codeSent, form.errorText]).toEqual([true, CODE_FALLBACK_TEXT]);
    await form.verifyCode();
    expect([form.codeSent, form.code, form.errorText]).toEqual([true, '999999', 'Token has expired or is invalid']);
  });

  it('signs up with the trimmed name or signs in, and a thrown failure becomes the fallback line', async () => {
    const { auth, calls } = fakeAuth();
    const form = new SignInForm({ ...auth, signIn: () => Promise.reject(new TypeError('')) });
    Object.assign(form, { method: 'password', email: 'ana@x.com', password: 'segredo1', signUpName: '  Ana  ' });
    await form.submitPassword();
    expect(calls).toEqual([['signUp', 'ana@x.com', 'segredo1', 'Ana']]);
    form.toggleMode();
    await form.submitPassword();
    expect(form.errorText).toBe('Não conseguimos completar isso agora. Confira os dados e tente de novo.');
  });

  it('switches clear the error line and keep what was typed; "Usar outro e-mail" empties the code', () => {
    const form = new SignInForm(fakeAuth().auth);
    Object.assign(form, { email: 'ana@x.com', password: 'segredo1', signUpName: 'Ana', codeSent: true, code: '12' });
    for (const action of [() => form.usePassword(), () => form.toggleMode(), () => form.useCode(), () => form.useOtherEmail()]) {
      form.errorText = 'erro';
      action();
      expect(form.errorText).toBe('');
    }
    expect([form.email, form.password, form.signUpName, form.method, form.mode]).toEqual(['ana@x.com', 'segredo1', 'Ana', 'code', 'signin']);
    expect([form.codeSent, form.code]).toEqual([false, '']);
  });
});
